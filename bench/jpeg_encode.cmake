# The JPEG encoder benchmark codes next to TurboJPEG (tjCompressFromYUVPlanes)
# in the same program; it needs libturbojpeg and ImageMagick's convert for its
# plasma picture.
find_library(QM_BENCH_TURBOJPEG turbojpeg)
if(TARGET jpeg_encode_bench)
  if(QM_BENCH_TURBOJPEG)
    target_link_libraries(jpeg_encode_bench PRIVATE ${QM_BENCH_TURBOJPEG})
    target_compile_definitions(jpeg_encode_bench PRIVATE QM_BENCH_HAVE_TURBOJPEG=1)
  endif()
endif()
