# The Yale faces for the smile and blink engines' end-to-end test: decoded to
# grey PGM files at configure time (ffmpeg; the data stays outside the
# project), then written in every layout the engines read, upright and
# turned both ways, by a host setup step (tools/smileblink/make_yale_layouts.py)
# that a cleanup step undoes. The host runs all faces, ASan and ARM a fixed
# 30. Without ffmpeg, numpy, Pillow, the data or a trained cascade in the build
# (smileblink/data/casc*.bin) nothing is decoded or written and the test
# skips.
include(${CMAKE_CURRENT_SOURCE_DIR}/face/face_data_decode.cmake)
set(qm_yale_src ${QM_DATA_DIR}/faces/yale)
set(qm_yale_grey ${CMAKE_CURRENT_BINARY_DIR}/smileblink_yale_grey)
set(qm_yale_layouts ${CMAKE_CURRENT_BINARY_DIR}/smileblink_yale_layouts)
file(GLOB qm_yale_cascades CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/smileblink/data/casc*.bin)
if(qm_yale_cascades AND QM_FFMPEG AND EXISTS ${qm_yale_src}/labels.tsv AND EXISTS /usr/bin/python3
   AND TEST smileblink_engine_yale_test)
  file(MAKE_DIRECTORY ${qm_yale_grey})
  file(STRINGS ${qm_yale_src}/labels.tsv qm_yale_lines REGEX "^subject")
  foreach(line ${qm_yale_lines})
    string(REGEX REPLACE "\t.*" "" name "${line}")
    qm_face_decode(${qm_yale_src}/${name} ${qm_yale_grey}/${name}.pgm gray)
  endforeach()
  if(QM_SANITIZE OR CMAKE_CROSSCOMPILING)
    set(qm_yale_count 30)
  else()
    set(qm_yale_count 1000)
  endif()
  add_test(NAME smileblink_yale_layouts_setup
           COMMAND sh -c "rm -rf '${qm_yale_layouts}' && /usr/bin/python3 '${CMAKE_SOURCE_DIR}/tools/smileblink/make_yale_layouts.py' '${qm_yale_grey}' '${qm_yale_src}/labels.tsv' '${qm_yale_layouts}' ${qm_yale_count}")
  add_test(NAME smileblink_yale_layouts_cleanup
           COMMAND ${CMAKE_COMMAND} -E rm -rf ${qm_yale_layouts})
  set_tests_properties(smileblink_yale_layouts_setup PROPERTIES FIXTURES_SETUP qm_yale_layouts)
  set_tests_properties(smileblink_yale_layouts_cleanup PROPERTIES FIXTURES_CLEANUP qm_yale_layouts)
  set_tests_properties(smileblink_engine_yale_test PROPERTIES FIXTURES_REQUIRED qm_yale_layouts)
endif()
