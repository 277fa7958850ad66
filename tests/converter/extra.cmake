# Reference files of the converter tests: a host setup step writes numpy's
# orientations and, for ten scene photos decoded here at configure time
# (ffmpeg, grey; the data stays outside the project), OpenCV's bilinear
# resizes; converter_reference_test compares against them and skips what
# is missing.
set(qm_converter_scenes img_001 img_012 img_024 img_033 img_046 img_056 img_069 img_078 img_089 img_099)
include(${CMAKE_CURRENT_SOURCE_DIR}/face/face_data_decode.cmake)
set(qm_converter_scene_dir ${CMAKE_CURRENT_BINARY_DIR}/converter_scenes)
if(QM_FFMPEG AND EXISTS ${QM_DATA_DIR}/scenes/urban100)
  file(MAKE_DIRECTORY ${qm_converter_scene_dir})
  foreach(scene ${qm_converter_scenes})
    qm_face_decode(${QM_DATA_DIR}/scenes/urban100/${scene}.jpg ${qm_converter_scene_dir}/${scene}.pgm gray)
  endforeach()
endif()
if(EXISTS /usr/bin/python3 AND TARGET converter_reference_test)
  add_test(NAME converter_references
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/converter/converter_refs.py
                   --out ${CMAKE_CURRENT_BINARY_DIR}/converter_refs --scenes ${qm_converter_scene_dir})
  set_tests_properties(converter_references PROPERTIES FIXTURES_SETUP converter_refs)
  set_tests_properties(converter_reference_test PROPERTIES FIXTURES_REQUIRED converter_refs)
endif()
