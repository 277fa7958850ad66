# Plug-in libraries that platform_plugin_test loads through the component
# manager. They are plain C, so that nothing (no C++ runtime, no unique
# symbols) keeps them loaded once the manager has closed them, and they are
# linked against nothing: QMCM_RegisterEx comes from the test program, which
# exports its symbols to them.
if(TARGET platform_plugin_test)
  foreach(plugin register empty noentry)
    set(lib qm_fixture_plugin_${plugin})
    add_library(${lib} SHARED ${CMAKE_CURRENT_LIST_DIR}/plugins/${plugin}.c)
    target_include_directories(${lib} PRIVATE ${CMAKE_SOURCE_DIR}/input/common/inc)
    target_link_libraries(${lib} PRIVATE qm_options)
    set_target_properties(${lib} PROPERTIES C_VISIBILITY_PRESET hidden)
    add_dependencies(platform_plugin_test ${lib})
    string(TOUPPER ${plugin} upper)
    target_compile_definitions(platform_plugin_test PRIVATE
      QM_FIXTURE_PLUGIN_${upper}="$<TARGET_FILE:${lib}>")
  endforeach()
  set_target_properties(platform_plugin_test PROPERTIES ENABLE_EXPORTS ON)
endif()
