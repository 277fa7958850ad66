# The PNG benchmark calls libpng directly next to the glue (libpng is a
# dependency of the library, so it is always there).
if(TARGET png_codec_bench)
  target_link_libraries(png_codec_bench PRIVATE PNG::PNG)
endif()
