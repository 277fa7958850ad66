# The JPEG components benchmark runs TurboJPEG's planar calls in the same
# program; it needs libturbojpeg and ImageMagick's convert for its picture.
find_library(QM_BENCH_TURBOJPEG_COMP turbojpeg)
if(TARGET jpeg_components_bench AND QM_BENCH_TURBOJPEG_COMP)
  target_link_libraries(jpeg_components_bench PRIVATE ${QM_BENCH_TURBOJPEG_COMP})
  target_compile_definitions(jpeg_components_bench PRIVATE QM_BENCH_HAVE_TURBOJPEG=1)
endif()
