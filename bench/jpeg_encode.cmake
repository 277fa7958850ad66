# The JPEG encoder benchmark codes next to TurboJPEG (tjCompressFromYUVPlanes)
# in the same program; it needs libturbojpeg and ImageMagick's convert for its
# plasma picture.
include(${CMAKE_CURRENT_LIST_DIR}/jpeg_peer.cmake)
qm_bench_use_turbojpeg(jpeg_encode_bench)
