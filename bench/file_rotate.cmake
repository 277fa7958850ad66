# The JPEG file turn against TurboJPEG's tjTransform; it loads the transform
# plug-in through a registry it writes into the build tree.
include(${CMAKE_CURRENT_LIST_DIR}/jpeg_peer.cmake)
qm_bench_use_turbojpeg(file_rotate_bench)
qm_bench_use_jpeg_picture(file_rotate_bench)
if(TARGET file_rotate_bench)
  add_dependencies(file_rotate_bench qmjpegtransform)
  target_include_directories(file_rotate_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(file_rotate_bench PRIVATE
    QM_JPEG_TRANSFORM_PLUGIN="$<TARGET_FILE:qmjpegtransform>"
    QM_BENCH_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
endif()
