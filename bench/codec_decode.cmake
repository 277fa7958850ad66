# The decoder front-end benchmark: the shared 4000x3000 JPEG picture to B,G,R
# through MCodec_DecodeScanlines, through the JPEG component alone (its
# planes) and through TurboJPEG's tjDecompress2, in the same program.
find_library(QM_BENCH_TURBOJPEG turbojpeg)
if(TARGET codec_decode_bench)
  target_compile_definitions(codec_decode_bench PRIVATE
    QM_JPEG_BENCH_SCRIPT="${CMAKE_SOURCE_DIR}/tools/codecs/make_jpeg_fixtures.py"
    QM_JPEG_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/jpeg_bench_data")
  if(QM_BENCH_TURBOJPEG)
    target_link_libraries(codec_decode_bench PRIVATE ${QM_BENCH_TURBOJPEG})
    target_compile_definitions(codec_decode_bench PRIVATE QM_BENCH_HAVE_TURBOJPEG=1)
  endif()
endif()
