# The GIF references come from giflib on the host (tools/codecs/gif_dump.py
# over ctypes): the fixtures are dumped before the decoder test, the encoder
# test's files are read back after it. The PNG encoder's files are checked
# with PIL and pngcheck after their test.
set(QM_PY /usr/bin/python3)
set(codec_out ${CMAKE_CURRENT_BINARY_DIR}/codecs)
if(TARGET codecs_gif_decode_test)
  add_test(NAME codecs_gif_reference_dumps
           COMMAND ${QM_PY} ${CMAKE_SOURCE_DIR}/tools/codecs/gif_dump.py --all
                   ${CMAKE_CURRENT_LIST_DIR}/fixtures/gif ${codec_out}/gif_dumps)
  set_tests_properties(codecs_gif_reference_dumps PROPERTIES FIXTURES_SETUP gif_dumps)
  set_tests_properties(codecs_gif_decode_test PROPERTIES FIXTURES_REQUIRED gif_dumps)
endif()
if(TARGET codecs_gif_encode_test)
  set_tests_properties(codecs_gif_encode_test PROPERTIES FIXTURES_SETUP gif_encoded)
  add_test(NAME codecs_gif_encoded_giflib_check
           COMMAND ${QM_PY} ${CMAKE_SOURCE_DIR}/tools/codecs/gif_dump.py --check ${codec_out}/gif_encoded)
  add_test(NAME codecs_gif_encoded_identify
           COMMAND identify -format "%T %D %W %H %X %Y|" ${codec_out}/gif_encoded/anim.gif)
  set_tests_properties(codecs_gif_encoded_identify PROPERTIES
    PASS_REGULAR_EXPRESSION "^7 Undefined 20 10 \\+0 \\+0\\|12 Background 20 10 \\+3 \\+2\\|")
  set_tests_properties(codecs_gif_encoded_giflib_check codecs_gif_encoded_identify
                       PROPERTIES FIXTURES_REQUIRED gif_encoded)
endif()
if(TARGET codecs_png_encode_test)
  set_tests_properties(codecs_png_encode_test PROPERTIES FIXTURES_SETUP png_encoded)
  add_test(NAME codecs_png_encoded_pil_check
           COMMAND ${QM_PY} ${CMAKE_SOURCE_DIR}/tools/codecs/png_check.py ${codec_out}/png_encoded)
  add_test(NAME codecs_png_encoded_pngcheck
           COMMAND pngcheck -vt ${codec_out}/png_encoded/rgb24.png)
  set_tests_properties(codecs_png_encoded_pngcheck PROPERTIES PASS_REGULAR_EXPRESSION
    "pHYs[^\n]*3780x3780 pixels/meter.*tEXt[^\n]*Title\n *None\n.*tEXt[^\n]*Author\n *Unknown\n.*zTXt[^\n]*Description.*IDAT.*No errors")
  set_tests_properties(codecs_png_encoded_pil_check codecs_png_encoded_pngcheck
                       PROPERTIES FIXTURES_REQUIRED png_encoded)
endif()

# The JPEG encoder's peer comparisons link libjpeg on the host only; the ARM
# build compiles the same program without it and its peer cases skip.
if(TARGET codecs_jpeg_enc_peer_test AND NOT CMAKE_CROSSCOMPILING)
  find_library(QM_PEER_LIBJPEG jpeg)
  if(QM_PEER_LIBJPEG)
    target_link_libraries(codecs_jpeg_enc_peer_test PRIVATE ${QM_PEER_LIBJPEG})
    target_compile_definitions(codecs_jpeg_enc_peer_test PRIVATE QM_HAVE_JPEG_PEERS=1)
  endif()
endif()

# libjpeg-turbo's reference output for the JPEG fixtures: a host program
# (built with the host's own compiler, whatever the target) run as a ctest
# setup step; the decoder tests of every target read what it wrote.
find_program(QM_HOST_CC NAMES cc gcc PATHS /usr/bin NO_DEFAULT_PATH)
set(jpeg_ref_tool ${CMAKE_CURRENT_BINARY_DIR}/host-tools/jpeg_reference)
set(jpeg_ref_dir ${CMAKE_CURRENT_BINARY_DIR}/jpeg_ref)
set(jpeg_ref_src ${CMAKE_SOURCE_DIR}/tools/codecs/jpeg_reference.c)
if(QM_HOST_CC AND EXISTS /usr/include/turbojpeg.h AND EXISTS /usr/include/jpeglib.h)
  add_custom_command(OUTPUT ${jpeg_ref_tool}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/host-tools
    COMMAND ${QM_HOST_CC} -O2 -o ${jpeg_ref_tool} ${jpeg_ref_src} -ljpeg -lturbojpeg
    DEPENDS ${jpeg_ref_src} VERBATIM)
  add_custom_target(qm_jpeg_reference_tool ALL DEPENDS ${jpeg_ref_tool})
  file(GLOB jpeg_fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/jpeg/*.jpg)
  add_test(NAME codecs_jpeg_reference_setup
    COMMAND sh -c "rm -rf '${jpeg_ref_dir}' && mkdir -p '${jpeg_ref_dir}' && for f in \"$@\"; do '${jpeg_ref_tool}' '${jpeg_ref_dir}' \"$f\" 2>/dev/null || true; done" sh ${jpeg_fixtures})
  set_tests_properties(codecs_jpeg_reference_setup PROPERTIES FIXTURES_SETUP qm_jpeg_ref)
  foreach(t codecs_jpeg_decode_test)
    if(TEST ${t})
      set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED qm_jpeg_ref)
    endif()
  endforeach()
endif()

# TurboJPEG's RGB to YCbCr planes of the encoder's test picture, written by a
# host program as a setup step; the RGB conversion test of every target
# reads them.
set(jpeg_enc_ref_tool ${CMAKE_CURRENT_BINARY_DIR}/host-tools/jpeg_enc_reference)
set(jpeg_enc_ref_src ${CMAKE_SOURCE_DIR}/tools/codecs/jpeg_enc_reference.c)
if(QM_HOST_CC AND EXISTS /usr/include/turbojpeg.h AND TEST codecs_jpeg_enc_rgb_test)
  add_custom_command(OUTPUT ${jpeg_enc_ref_tool}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/host-tools
    COMMAND ${QM_HOST_CC} -O2 -o ${jpeg_enc_ref_tool} ${jpeg_enc_ref_src} -lturbojpeg
    DEPENDS ${jpeg_enc_ref_src} VERBATIM)
  add_custom_target(qm_jpeg_enc_reference_tool ALL DEPENDS ${jpeg_enc_ref_tool})
  set(jpeg_enc_ref_dir ${CMAKE_CURRENT_BINARY_DIR}/jpeg_enc_ref)
  add_test(NAME codecs_jpeg_enc_reference_setup
    COMMAND sh -c "rm -rf '${jpeg_enc_ref_dir}' && mkdir -p '${jpeg_enc_ref_dir}' && '${jpeg_enc_ref_tool}' '${jpeg_enc_ref_dir}' '${CMAKE_CURRENT_LIST_DIR}/fixtures/jpeg_enc/rgb_48x34.ppm'")
  set_tests_properties(codecs_jpeg_enc_reference_setup PROPERTIES FIXTURES_SETUP qm_jpeg_enc_ref)
  set_tests_properties(codecs_jpeg_enc_rgb_test PROPERTIES FIXTURES_REQUIRED qm_jpeg_enc_ref)
endif()
