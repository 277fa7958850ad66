# Face-free scenes for the face search tests, converted from the face data's
# JPEG scenes to PGM in the build tree when the build is configured (ffmpeg
# decodes them; the data itself stays outside the project). Without ffmpeg
# or the data the tests that need them are skipped.
set(qm_face_search_scenes
  scenes/urban100/img_001
  scenes/urban100/img_012
  scenes/nonface/114740
  scenes/nonface/1334)
find_program(QM_FFMPEG ffmpeg)
set(qm_scene_dir ${CMAKE_CURRENT_BINARY_DIR}/face_search_scenes)
if(QM_FFMPEG AND EXISTS ${QM_DATA_DIR}/scenes)
  file(MAKE_DIRECTORY ${qm_scene_dir})
  foreach(scene ${qm_face_search_scenes})
    string(REPLACE "scenes/" "" stem ${scene})
    string(REPLACE "/" "_" stem ${stem})
    set(out ${qm_scene_dir}/${stem}.pgm)
    if(EXISTS ${QM_DATA_DIR}/${scene}.jpg AND NOT EXISTS ${out})
      execute_process(COMMAND ${QM_FFMPEG} -loglevel error -y -i ${QM_DATA_DIR}/${scene}.jpg
                              -pix_fmt gray ${out}
                      RESULT_VARIABLE qm_scene_rc)
      if(NOT qm_scene_rc EQUAL 0)
        file(REMOVE ${out})
      endif()
    endif()
  endforeach()
endif()
