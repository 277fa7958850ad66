# Face-free scenes for the face search tests, converted from the face data's
# JPEG scenes to PGM in the build tree when the build is configured (ffmpeg
# decodes them; the data itself stays outside the project). Without ffmpeg
# or the data the tests that need them are skipped.
set(qm_face_search_scenes
  scenes/urban100/img_001
  scenes/urban100/img_012
  scenes/nonface/114740
  scenes/nonface/1334)
include(${CMAKE_CURRENT_SOURCE_DIR}/face/face_data_decode.cmake)
set(qm_scene_dir ${CMAKE_CURRENT_BINARY_DIR}/face_search_scenes)
if(QM_FFMPEG AND EXISTS ${QM_DATA_DIR}/scenes)
  file(MAKE_DIRECTORY ${qm_scene_dir})
  foreach(scene ${qm_face_search_scenes})
    string(REPLACE "scenes/" "" stem ${scene})
    string(REPLACE "/" "_" stem ${stem})
    qm_face_decode(${QM_DATA_DIR}/${scene}.jpg ${qm_scene_dir}/${stem}.pgm gray)
  endforeach()
endif()
