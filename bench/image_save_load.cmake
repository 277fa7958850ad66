# The save and load benchmark: the shared 4000x3000 JPEG picture saved from
# I420 (and NV21) at quality 90 next to TurboJPEG's tjCompressFromYUVPlanes,
# and loaded into 640x480 B,G,R next to tjDecompress2 at 1/4 plus OpenCV's
# bilinear cv::resize, in the same program.
include(${CMAKE_CURRENT_LIST_DIR}/jpeg_peer.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/face_opencv.cmake)
qm_bench_use_jpeg_picture(image_save_load_bench)
qm_bench_use_turbojpeg(image_save_load_bench)
qm_bench_use_opencv(image_save_load_bench)
