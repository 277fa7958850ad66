# The JPEG components benchmark runs TurboJPEG's planar calls in the same
# program; it needs libturbojpeg and ImageMagick's convert for its picture.
include(${CMAKE_CURRENT_LIST_DIR}/jpeg_peer.cmake)
qm_bench_use_turbojpeg(jpeg_components_bench)
