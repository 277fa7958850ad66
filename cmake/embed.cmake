# Embeds binary data files into the library as constant byte arrays.
#
# Every file named <dir>/data/<name>.bin under a subsystem folder becomes a
# generated source defining
#     extern "C++" const unsigned char qm_embedded_<name>[];
#     extern "C++" const unsigned int  qm_embedded_<name>_size;
# (hidden visibility), so that models are committed as data files, not as
# hand-edited arrays.
function(qm_embed_data_files out_var source_root out_dir)
  file(GLOB_RECURSE data_files CONFIGURE_DEPENDS "${source_root}/*/data/*.bin")
  list(FILTER data_files EXCLUDE REGEX "/(tests|build[^/]*|bench|tools|fuzz)/")
  set(generated)
  foreach(f ${data_files})
    get_filename_component(name ${f} NAME_WE)
    string(MAKE_C_IDENTIFIER ${name} ident)
    set(out ${out_dir}/embed_${ident}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${f} -DOUT=${out} -DIDENT=${ident}
              -P ${source_root}/cmake/embed_one.cmake
      DEPENDS ${f} ${source_root}/cmake/embed_one.cmake
      COMMENT "Embedding ${name}.bin")
    list(APPEND generated ${out})
  endforeach()
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
