# The bitmap transform benchmark times OpenCV's cv::rotate in the same
# program when the build finds OpenCV (libyuv is loaded at run time).
include(${CMAKE_CURRENT_LIST_DIR}/face_opencv.cmake)
qm_bench_use_opencv(bitmap_transform_bench)
