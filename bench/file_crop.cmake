# The JPEG crop against TurboJPEG (lossless cut, decode to YUV, encode) on
# the 12 MP bench picture.
include(${CMAKE_CURRENT_LIST_DIR}/jpeg_peer.cmake)
qm_bench_use_turbojpeg(file_crop_bench)
qm_bench_use_jpeg_picture(file_crop_bench)
if(TARGET file_crop_bench)
  target_include_directories(file_crop_bench PRIVATE ${CMAKE_SOURCE_DIR})
endif()
