# The JPEG decoder benchmark decodes next to TurboJPEG (tjDecompressToYUVPlanes)
# in the same program; its pictures come from tools/codecs/make_jpeg_fixtures.py
# --bench (ImageMagick's plasma, cjpeg), written into the build tree on first use.
find_library(QM_BENCH_TURBOJPEG turbojpeg)
if(TARGET jpeg_decode_bench)
  target_compile_definitions(jpeg_decode_bench PRIVATE
    QM_JPEG_BENCH_SCRIPT="${CMAKE_SOURCE_DIR}/tools/codecs/make_jpeg_fixtures.py"
    QM_JPEG_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/jpeg_bench_data")
  if(QM_BENCH_TURBOJPEG)
    target_link_libraries(jpeg_decode_bench PRIVATE ${QM_BENCH_TURBOJPEG})
    target_compile_definitions(jpeg_decode_bench PRIVATE QM_BENCH_HAVE_TURBOJPEG=1)
  endif()
endif()
