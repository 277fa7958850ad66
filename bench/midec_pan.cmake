# The panning benchmark of the decoder interface: a 640x480 view moved in
# steps of 64 pixels over the 4000x3000 bench picture read at 1/4, against
# libjpeg-turbo decoding each view with jpeg_crop_scanline and
# jpeg_skip_scanlines at the same scale, in the same program.
include(${CMAKE_CURRENT_LIST_DIR}/jpeg_peer.cmake)
find_package(JPEG QUIET)
qm_bench_use_jpeg_picture(midec_pan_bench)
if(TARGET midec_pan_bench AND JPEG_FOUND)
  target_link_libraries(midec_pan_bench PRIVATE JPEG::JPEG)
  target_compile_definitions(midec_pan_bench PRIVATE QM_BENCH_HAVE_LIBJPEG=1)
endif()
