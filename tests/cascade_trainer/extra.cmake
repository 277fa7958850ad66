target_link_libraries(cascade_trainer_blob_exactness_test PRIVATE qm_cascade_trainer)
target_link_libraries(cascade_trainer_model_check_test PRIVATE qm_cascade_trainer)
target_link_libraries(cascade_trainer_blob_bands_test PRIVATE qm_cascade_trainer)
target_link_libraries(cascade_trainer_face_exactness_test PRIVATE qm_cascade_trainer)
target_link_libraries(cascade_trainer_trained_models_test PRIVATE qm_cascade_trainer)
# Held-out face windows for the trained models' floors, framed by
# face_tiles.py into the build tree when the build is configured (100 per
# face set); without the data the test skips.
set(qm_face_tiles_dir ${CMAKE_CURRENT_BINARY_DIR}/face_model_tiles)
if(EXISTS ${QM_DATA_DIR}/faces/caltech/index.tsv AND NOT EXISTS ${qm_face_tiles_dir}/faces-heldout.bin)
  execute_process(COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/cascade_trainer/face_tiles.py
                          ${QM_DATA_DIR} ${qm_face_tiles_dir} --seed 1 --copies 1 --parts 0
                          --limit 100 --no-scenes
                  RESULT_VARIABLE qm_face_tiles_status OUTPUT_QUIET ERROR_QUIET)
endif()
target_compile_definitions(cascade_trainer_trained_models_test PRIVATE
  QM_FACE_TILES="${qm_face_tiles_dir}/faces-heldout.bin")
target_link_libraries(cascade_trainer_face_mining_test PRIVATE qm_cascade_trainer)
target_link_libraries(cascade_trainer_trained_blobs_test PRIVATE qm_cascade_trainer)

# The smile and eye sets for the held-out floors, decoded into the build
# tree when the build is configured (decode_sets.py, Pillow), and
# scikit-image's astronaut photo as a PPM; without them the tests skip.
set(qm_blob_sets ${CMAKE_CURRENT_BINARY_DIR}/blob_sets)
if(EXISTS ${QM_DATA_DIR}/faces/genki4k/genki4k.tar AND NOT EXISTS ${qm_blob_sets}/yale.tsv)
  execute_process(COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/cascade_trainer/decode_sets.py
                          ${QM_DATA_DIR} ${qm_blob_sets}
                  OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT EXISTS ${qm_blob_sets}/astronaut.ppm)
  file(MAKE_DIRECTORY ${qm_blob_sets})
  execute_process(COMMAND /usr/bin/python3 -c
                          "import sys; from skimage import data; from PIL import Image; Image.fromarray(data.astronaut()).save(sys.argv[1])"
                          ${qm_blob_sets}/astronaut.ppm
                  OUTPUT_QUIET ERROR_QUIET)
endif()
target_link_libraries(cascade_trainer_blob_heldout_test PRIVATE qm_cascade_trainer)
target_compile_definitions(cascade_trainer_blob_heldout_test PRIVATE QM_BLOB_SETS="${qm_blob_sets}"
  HITS_FLOOR=0.78 FALSE_FLAGS_CEILING=0.18 EYES_FLOOR=0.90 CEW_OPEN_FLOOR=0.92 CEW_CLOSED_CEILING=0.24)
