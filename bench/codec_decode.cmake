# The decoder front-end benchmark: the shared 4000x3000 JPEG picture to B,G,R
# through MCodec_DecodeScanlines, through the JPEG component alone (its
# planes) and through TurboJPEG's tjDecompress2, in the same program.
include(${CMAKE_CURRENT_LIST_DIR}/jpeg_peer.cmake)
qm_bench_use_jpeg_picture(codec_decode_bench)
qm_bench_use_turbojpeg(codec_decode_bench)
