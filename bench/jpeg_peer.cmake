# What the JPEG benchmarks share: TurboJPEG linked in as the peer of the same
# program when the host has it, and the 4000x3000 plasma pictures written by
# tools/codecs/make_jpeg_fixtures.py --bench into the build tree on first use
# (bench/jpeg_bench_picture.h). Included by each JPEG benchmark's extras.
find_library(QM_BENCH_TURBOJPEG turbojpeg)

function(qm_bench_use_turbojpeg target)
  if(TARGET ${target} AND QM_BENCH_TURBOJPEG)
    target_link_libraries(${target} PRIVATE ${QM_BENCH_TURBOJPEG})
    target_compile_definitions(${target} PRIVATE QM_BENCH_HAVE_TURBOJPEG=1)
  endif()
endfunction()

function(qm_bench_use_jpeg_picture target)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE
      QM_JPEG_BENCH_SCRIPT="${CMAKE_SOURCE_DIR}/tools/codecs/make_jpeg_fixtures.py"
      QM_JPEG_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/jpeg_bench_data")
  endif()
endfunction()
