# The GIF benchmark codes next to giflib (EGifPutLine, DGifGetLine) in the
# same program; giflib stays out of the library, whose own GIF building
# blocks have internal linkage.
find_library(QM_BENCH_GIFLIB gif)
if(TARGET gif_codec_bench AND QM_BENCH_GIFLIB)
  target_link_libraries(gif_codec_bench PRIVATE ${QM_BENCH_GIFLIB})
  target_compile_definitions(gif_codec_bench PRIVATE QM_BENCH_HAVE_GIFLIB=1)
endif()
