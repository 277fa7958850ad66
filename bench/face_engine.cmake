# The face engine benchmark composes its frame from the face data decoded
# for the tests (tests/face/engine_data/extra.cmake) in this build tree, and
# runs OpenCV on the same frame when the build finds it.
if(TARGET face_engine_bench)
  target_compile_definitions(face_engine_bench PRIVATE
    QM_ENGINE_DATA_DIR="${CMAKE_BINARY_DIR}/tests/face_engine_data")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/face_opencv.cmake)
qm_bench_use_opencv(face_engine_bench)
