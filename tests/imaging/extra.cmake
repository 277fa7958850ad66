# Host steps of the imaging tests.

# NAME: the host check that the checked-in fixture INC (tests/imaging/fixtures)
# still agrees with the tool tools/imaging/TOOL that made it.
function(qm_imaging_fixture_current name tool inc)
  if(NOT CMAKE_CROSSCOMPILING AND EXISTS /usr/bin/python3)
    add_test(NAME ${name}
             COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/${tool}
                     --check ${CMAKE_CURRENT_LIST_DIR}/fixtures/${inc})
  endif()
endfunction()

# NAME: the host step tools/imaging/SCRIPT (with the further arguments) that
# writes the reference files test TEST reads, as fixture FIXTURE (the ARM run
# reads the files the host wrote).
function(qm_imaging_reference_step name test fixture script)
  if(TARGET ${test} AND EXISTS /usr/bin/python3)
    add_test(NAME ${name} COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/${script} ${ARGN})
    set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${fixture})
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${fixture})
  endif()
endfunction()

# The checked-in reference rows still agree with the tools that made them.
qm_imaging_fixture_current(imaging_line_pillow_rows_current line_pillow_rows.py line_pillow_rows.inc)
qm_imaging_fixture_current(imaging_quantize_cases_current quantize_reference.py quantize_cases.inc)
# The photos for the quantiser's PSNR floors, decoded on the host (also for
# the ARM run, which reads the files).
qm_imaging_reference_step(imaging_quantize_photos_setup imaging_palette_quantize_test quantize_photos
                          quantize_photos.py ${QM_DATA_DIR} ${CMAKE_CURRENT_BINARY_DIR}/quantize_photos)
# BMP files written by the writer's test, read back by Pillow and ImageMagick
# on the host (also after the ARM run).
if(TARGET imaging_bmp_writer_test AND EXISTS /usr/bin/python3)
  add_test(NAME imaging_bmp_readback
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/bmp_readback.py
                   ${CMAKE_CURRENT_BINARY_DIR}/bmp_readback)
  set_tests_properties(imaging_bmp_writer_test PROPERTIES FIXTURES_SETUP bmp_files)
  set_tests_properties(imaging_bmp_readback PROPERTIES FIXTURES_REQUIRED bmp_files)
endif()
# The bitmap transforms: numpy's turns and mirrors checked in (kept current
# on the host), and OpenCV's bilinear downscales written by a host step
# (also read by the ARM run).
qm_imaging_fixture_current(imaging_bitmap_orient_maps_current bitmap_orient_maps.py bitmap_orient_maps.inc)
qm_imaging_reference_step(imaging_bitmap_resize_refs imaging_bitmap_transform_test bitmap_resize_refs
                          bitmap_resize_refs.py ${CMAKE_CURRENT_BINARY_DIR}/bitmap_resize_refs ${QM_DATA_DIR})
qm_imaging_fixture_current(imaging_rgb_ycbcr_pillow_current rgb_ycbcr_pillow.py rgb_ycbcr_pillow.inc)
# The sniffer's corpus, written on the host by ImageMagick, Pillow, cjpeg and
# exiftool (also for the ARM run, which reads the files).
qm_imaging_reference_step(imaging_sniff_corpus_setup imaging_image_info_test sniff_corpus
                          make_sniff_corpus.py ${CMAKE_CURRENT_BINARY_DIR}/sniff_corpus)
# The PNG encoder component's files are checked by pngcheck after its test.
if(TARGET imaging_codec_png_test AND NOT CMAKE_CROSSCOMPILING)
  find_program(QM_PNGCHECK pngcheck)
  if(QM_PNGCHECK)
    set_tests_properties(imaging_codec_png_test PROPERTIES FIXTURES_SETUP png_component_files)
    add_test(NAME imaging_codec_png_pngcheck
             COMMAND sh -c "ls \"$0\"/*.png >/dev/null && '${QM_PNGCHECK}' -q \"$0\"/*.png"
                     ${CMAKE_CURRENT_BINARY_DIR}/png_component)
    set_tests_properties(imaging_codec_png_pngcheck PROPERTIES FIXTURES_REQUIRED png_component_files)
  endif()
endif()
# The JPEG encoder component's files are decoded by djpeg after its test.
if(TARGET imaging_codec_jpeg_enc_test AND NOT CMAKE_CROSSCOMPILING)
  find_program(QM_DJPEG djpeg)
  if(QM_DJPEG)
    set_tests_properties(imaging_codec_jpeg_enc_test PROPERTIES FIXTURES_SETUP jpeg_component_files)
    add_test(NAME imaging_codec_jpeg_djpeg
             COMMAND sh -c "ls \"$0\"/*.jpg >/dev/null && for f in \"$0\"/*.jpg; do '${QM_DJPEG}' -dct int \"$f\" >/dev/null || exit 1; done"
                     ${CMAKE_CURRENT_BINARY_DIR}/jpeg_component)
    set_tests_properties(imaging_codec_jpeg_djpeg PROPERTIES FIXTURES_REQUIRED jpeg_component_files)
  endif()
endif()
# The JPEG decoder component's R,G,B rows are compared with libjpeg-turbo's
# reference files of the codec tests' host setup step.
if(TARGET imaging_codec_jpeg_dec_test AND TEST codecs_jpeg_reference_setup)
  set_tests_properties(imaging_codec_jpeg_dec_test PROPERTIES FIXTURES_REQUIRED qm_jpeg_ref)
endif()
# The GIF encoder component's animation is read back after its test by
# giftext (looping block, delays, 256-entry local tables) and Pillow
# (frame count, loop count, duration).
if(TARGET imaging_codec_gif_test AND NOT CMAKE_CROSSCOMPILING)
  set(gif_component_file ${CMAKE_CURRENT_BINARY_DIR}/gif_component/anim.gif)
  set_tests_properties(imaging_codec_gif_test PROPERTIES FIXTURES_SETUP gif_component_files)
  find_program(QM_GIFTEXT giftext)
  if(QM_GIFTEXT)
    add_test(NAME imaging_codec_gif_giftext COMMAND ${QM_GIFTEXT} -c ${gif_component_file})
    set_tests_properties(imaging_codec_gif_giftext PROPERTIES FIXTURES_REQUIRED gif_component_files
      PASS_REGULAR_EXPRESSION "application block.*DelayTime: 7.*Image #1.*Color Map.*255: .*Image #2.*255: .*terminated normally")
  endif()
  if(EXISTS /usr/bin/python3)
    add_test(NAME imaging_codec_gif_pillow
             COMMAND /usr/bin/python3 -c "import sys; from PIL import Image; im = Image.open(sys.argv[1]); assert (im.n_frames, im.info.get('loop'), im.info.get('duration')) == (2, 0, 70), (im.n_frames, im.info)"
                     ${gif_component_file})
    set_tests_properties(imaging_codec_gif_pillow PROPERTIES FIXTURES_REQUIRED gif_component_files)
  endif()
endif()
# Pillow's pixels of JPEG fixtures for the decoder front end (also read by
# the ARM run).
qm_imaging_reference_step(imaging_frontend_pil_refs imaging_codec_frontend_test frontend_pil_refs
                          frontend_pil_refs.py ${CMAKE_CURRENT_BINARY_DIR}/frontend_pil_refs)
# The animated GIF writer's files are read back after its test by Pillow
# (frames, loop counts, durations, pixels) and giftext (delays in the
# graphic control blocks).
if(TARGET imaging_agif_encode_test AND NOT CMAKE_CROSSCOMPILING)
  set(agif_dir ${CMAKE_CURRENT_BINARY_DIR}/agif_writer)
  set_tests_properties(imaging_agif_encode_test PROPERTIES FIXTURES_SETUP agif_writer_files)
  if(EXISTS /usr/bin/python3)
    add_test(NAME imaging_agif_pillow
             COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/agif_readback.py ${agif_dir})
    set_tests_properties(imaging_agif_pillow PROPERTIES FIXTURES_REQUIRED agif_writer_files)
  endif()
  find_program(QM_GIFTEXT giftext)
  if(QM_GIFTEXT)
    add_test(NAME imaging_agif_giftext_timing COMMAND ${QM_GIFTEXT} ${agif_dir}/timing.gif)
    set_tests_properties(imaging_agif_giftext_timing PROPERTIES FIXTURES_REQUIRED agif_writer_files
      PASS_REGULAR_EXPRESSION "application block.*DelayTime: 12.*Image #1.*DelayTime: 0.*Image #2")
    add_test(NAME imaging_agif_giftext_default COMMAND ${QM_GIFTEXT} ${agif_dir}/default.gif)
    set_tests_properties(imaging_agif_giftext_default PROPERTIES FIXTURES_REQUIRED agif_writer_files
      PASS_REGULAR_EXPRESSION "application block.*DelayTime: 10.*Image #1.*DelayTime: 10.*Image #2.*DelayTime: 10.*Image #3")
  endif()
endif()
# The JPEG transform plug-in, loaded by its test through an INI registry;
# jpegtran's lossless turns of cjpeg pictures written by a host step (also
# read by the ARM run), and djpeg of the test's outputs compared with djpeg
# of those turns after it.
if(TARGET imaging_jpeg_transform_test)
  add_dependencies(imaging_jpeg_transform_test qmjpegtransform)
  target_compile_definitions(imaging_jpeg_transform_test PRIVATE
    QM_JPEG_TRANSFORM_PLUGIN="$<TARGET_FILE:qmjpegtransform>")
  if(EXISTS /usr/bin/python3)
    add_test(NAME imaging_jpeg_transform_refs
             COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/jpeg_transform_refs.py
                     ${CMAKE_CURRENT_BINARY_DIR}/jpeg_transform_refs)
    set_tests_properties(imaging_jpeg_transform_refs PROPERTIES FIXTURES_SETUP jpeg_transform_refs)
    # Both turn tests write the plug-in's registry and their outputs into
    # one folder, so they never run at the same time.
    set_tests_properties(imaging_jpeg_transform_test PROPERTIES
      FIXTURES_REQUIRED jpeg_transform_refs FIXTURES_SETUP jpeg_transform_out
      RESOURCE_LOCK jpeg_transform_out)
    add_test(NAME imaging_jpeg_transform_djpeg
             COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/jpeg_transform_refs.py --check
                     ${CMAKE_CURRENT_BINARY_DIR}/jpeg_transform_refs ${CMAKE_CURRENT_BINARY_DIR}/jpeg_transform_out)
    set_tests_properties(imaging_jpeg_transform_djpeg PROPERTIES FIXTURES_REQUIRED "jpeg_transform_out;jpeg_transform_refs")
  endif()
endif()
# The animated GIF reader's fixtures and the pictures it must draw, written
# on the host (also for the ARM run, which reads the files).
if(TARGET imaging_agif_decode_test AND EXISTS /usr/bin/python3)
  add_test(NAME imaging_agif_reader_refs
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/agif_reader_refs.py
                   ${CMAKE_CURRENT_BINARY_DIR}/agif_reader_refs)
  set_tests_properties(imaging_agif_reader_refs PROPERTIES FIXTURES_SETUP agif_reader_refs)
  set_tests_properties(imaging_agif_decode_test PROPERTIES FIXTURES_REQUIRED agif_reader_refs)
endif()
# The JPEG files the save test wrote pass djpeg -strict, and Pillow reads
# 4:2:0 sampling and the quality-90 tables from them (also after the ARM run).
if(TARGET imaging_image_save_test AND EXISTS /usr/bin/python3)
  add_test(NAME imaging_image_save_readback
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/check_saved_jpegs.py
                   ${CMAKE_CURRENT_BINARY_DIR}/image_save_files)
  set_tests_properties(imaging_image_save_test PROPERTIES FIXTURES_SETUP image_save_files)
  set_tests_properties(imaging_image_save_readback PROPERTIES FIXTURES_REQUIRED image_save_files)
endif()
# The cropped, thumbnail and fitted loads and the JPEG crop: pictures by
# cjpeg, thumbnails put in by exiftool, references by djpeg and Pillow,
# written by a host step (also read by the ARM run); after the crop test its
# JPEGs must pass djpeg -strict and its PNG read by Pillow match.
if(TARGET imaging_file_crop_test AND EXISTS /usr/bin/python3)
  set(file_crop_refs ${CMAKE_CURRENT_BINARY_DIR}/file_crop_refs)
  add_test(NAME imaging_file_crop_refs
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/file_crop_refs.py ${file_crop_refs})
  set_tests_properties(imaging_file_crop_refs PROPERTIES FIXTURES_SETUP file_crop_refs)
  foreach(t imaging_file_thumb_test imaging_fit_mode_test)
    if(TARGET ${t})
      set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED file_crop_refs)
    endif()
  endforeach()
  set_tests_properties(imaging_file_crop_test PROPERTIES
    FIXTURES_REQUIRED file_crop_refs FIXTURES_SETUP file_crop_out)
  add_test(NAME imaging_file_crop_readback
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/file_crop_refs.py --check
                   ${file_crop_refs} ${CMAKE_CURRENT_BINARY_DIR}/file_crop_out)
  set_tests_properties(imaging_file_crop_readback PROPERTIES FIXTURES_REQUIRED "file_crop_out;file_crop_refs")
endif()
# The re-encoded file turns: the same plug-in and reference step; djpeg
# -strict and numpy's turns read the outputs after the test.
if(TARGET imaging_file_rotate_reencode_test)
  add_dependencies(imaging_file_rotate_reencode_test qmjpegtransform)
  target_compile_definitions(imaging_file_rotate_reencode_test PRIVATE
    QM_JPEG_TRANSFORM_PLUGIN="$<TARGET_FILE:qmjpegtransform>")
  if(TEST imaging_jpeg_transform_refs)
    set_tests_properties(imaging_file_rotate_reencode_test PROPERTIES
      FIXTURES_REQUIRED jpeg_transform_refs FIXTURES_SETUP jpeg_transform_out
      RESOURCE_LOCK jpeg_transform_out)
    set_tests_properties(imaging_jpeg_transform_djpeg PROPERTIES FIXTURES_REQUIRED "jpeg_transform_out;jpeg_transform_refs")
  endif()
endif()
# The JPEG resize's sources written on the host (also for the ARM run), and
# its outputs checked after the test by djpeg -strict and Pillow's tables.
if(TARGET imaging_file_resize_test AND EXISTS /usr/bin/python3)
  set(file_resize_dir ${CMAKE_CURRENT_BINARY_DIR}/file_resize_files)
  add_test(NAME imaging_file_resize_sources
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/file_resize_refs.py ${file_resize_dir})
  add_test(NAME imaging_file_resize_readback
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/file_resize_refs.py --check ${file_resize_dir})
  set_tests_properties(imaging_file_resize_sources PROPERTIES FIXTURES_SETUP file_resize_sources)
  set_tests_properties(imaging_file_resize_test PROPERTIES
    FIXTURES_REQUIRED file_resize_sources FIXTURES_SETUP file_resize_outputs)
  set_tests_properties(imaging_file_resize_readback PROPERTIES FIXTURES_REQUIRED file_resize_outputs)
endif()
# The zoomed loads' references: the JPEG benchmark picture and libjpeg-turbo's
# 1/4 decodes resized by OpenCV, written on the host (also for the ARM run).
qm_imaging_reference_step(imaging_zoom_refs imaging_image_load_reduced_test zoom_refs
                          zoom_refs.py ${CMAKE_CURRENT_BINARY_DIR}/zoom_refs ${QM_DATA_DIR})
# The whole JPEG loads against libjpeg-turbo read the files of both host
# steps (djpeg's pictures, tjDecompressToYUVPlanes' planes).
if(TARGET imaging_image_load_peers_test AND TEST imaging_zoom_refs)
  set(load_peer_fixtures zoom_refs)
  if(TEST codecs_jpeg_reference_setup)
    list(APPEND load_peer_fixtures qm_jpeg_ref)
  endif()
  set_tests_properties(imaging_image_load_peers_test PROPERTIES FIXTURES_REQUIRED "${load_peer_fixtures}")
endif()
# Transparent GIFs loaded over a background by the image load test, checked
# after it against Pillow's alpha_composite.
if(TARGET imaging_image_load_test AND EXISTS /usr/bin/python3)
  add_test(NAME imaging_trans_composite_check
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/trans_composite_check.py
                   ${CMAKE_CURRENT_BINARY_DIR}/trans_composite)
  set_tests_properties(imaging_image_load_test PROPERTIES FIXTURES_SETUP trans_composite_files)
  set_tests_properties(imaging_trans_composite_check PROPERTIES FIXTURES_REQUIRED trans_composite_files)
endif()
