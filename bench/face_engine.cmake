# The face engine benchmark composes its frame from the face data decoded
# for the tests (tests/face/engine_data/extra.cmake) in this build tree.
if(TARGET face_engine_bench)
  target_compile_definitions(face_engine_bench PRIVATE
    QM_ENGINE_DATA_DIR="${CMAKE_BINARY_DIR}/tests/face_engine_data")
endif()
