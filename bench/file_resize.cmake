# The JPEG resize to a byte budget against TurboJPEG (and OpenCV's resize);
# the test kit's recording shell counts the trials.
include(${CMAKE_CURRENT_LIST_DIR}/jpeg_peer.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/face_opencv.cmake)
qm_bench_use_jpeg_picture(file_resize_bench)
qm_bench_use_turbojpeg(file_resize_bench)
qm_bench_use_opencv(file_resize_bench)
if(TARGET file_resize_bench)
  target_sources(file_resize_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/wrapped_codec.cpp)
  target_include_directories(file_resize_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
endif()
