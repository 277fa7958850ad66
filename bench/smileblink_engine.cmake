# The smile and blink engine benchmark: OpenCV's detectMultiScale with its
# smile and eye cascades in the same program when the build finds them;
# stand-in cascades of the trained ones' shapes come from the tests' blob
# builder while the trained cascades are not in the build.
include(${CMAKE_CURRENT_LIST_DIR}/face_opencv.cmake)
if(TARGET smileblink_engine_bench)
  target_include_directories(smileblink_engine_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(smileblink_engine_bench PRIVATE
                             QM_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests")
  qm_bench_use_opencv(smileblink_engine_bench)
endif()
