# The smile and blink crop benchmark times OpenCV's cvtColor, resize and
# integral in the same program when the build finds OpenCV.
include(${CMAKE_CURRENT_LIST_DIR}/face_opencv.cmake)
qm_bench_use_opencv(smileblink_crop_bench)
