# Peers of the palette benchmark: OpenCV's applyColorMap (core and imgproc,
# found as the face benchmarks find them) and giflib's GifQuantizeBuffer.
# The benchmark builds without either; the library never links them.
include(${CMAKE_CURRENT_LIST_DIR}/face_opencv.cmake)
find_path(QM_GIFLIB_INCLUDE_DIR gif_lib.h)
find_library(QM_GIFLIB_LIBRARY gif)
if(TARGET palette_rows_bench)
  if(QM_OPENCV_INCLUDE_DIR AND QM_OPENCV_CORE_LIBRARY AND QM_OPENCV_IMGPROC_LIBRARY)
    target_include_directories(palette_rows_bench SYSTEM PRIVATE ${QM_OPENCV_INCLUDE_DIR})
    target_link_libraries(palette_rows_bench PRIVATE ${QM_OPENCV_IMGPROC_LIBRARY} ${QM_OPENCV_CORE_LIBRARY})
    target_compile_definitions(palette_rows_bench PRIVATE QM_PALETTE_BENCH_OPENCV=1)
  endif()
  if(QM_GIFLIB_INCLUDE_DIR AND QM_GIFLIB_LIBRARY)
    target_include_directories(palette_rows_bench SYSTEM PRIVATE ${QM_GIFLIB_INCLUDE_DIR})
    target_link_libraries(palette_rows_bench PRIVATE ${QM_GIFLIB_LIBRARY})
    target_compile_definitions(palette_rows_bench PRIVATE QM_PALETTE_BENCH_GIFLIB=1)
  endif()
endif()
