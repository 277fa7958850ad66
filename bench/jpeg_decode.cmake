# The JPEG decoder benchmark decodes next to TurboJPEG (tjDecompressToYUVPlanes)
# in the same program; its pictures come from tools/codecs/make_jpeg_fixtures.py
# --bench (ImageMagick's plasma, cjpeg), written into the build tree on first use.
include(${CMAKE_CURRENT_LIST_DIR}/jpeg_peer.cmake)
qm_bench_use_jpeg_picture(jpeg_decode_bench)
qm_bench_use_turbojpeg(jpeg_decode_bench)
