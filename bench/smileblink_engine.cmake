# The smile and blink engine benchmark: OpenCV's detectMultiScale with its
# smile and eye cascades in the same program when the build finds them;
# stand-in cascades of the trained ones' shapes come from the tests' blob
# builder while the trained cascades are not in the build. Yale faces
# (normal and happy of the 15 subjects) are decoded to grey PGM files at
# configure time (ffmpeg; the data stays outside the project); without
# them the "faces" runs skip with a message.
include(${CMAKE_CURRENT_LIST_DIR}/face_opencv.cmake)
if(TARGET smileblink_engine_bench)
  target_include_directories(smileblink_engine_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(smileblink_engine_bench PRIVATE
                             QM_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests")
  qm_bench_use_opencv(smileblink_engine_bench)
  include(${CMAKE_SOURCE_DIR}/tests/face/face_data_decode.cmake)
  set(qm_bench_yale_src ${QM_DATA_DIR}/faces/yale)
  set(qm_bench_yale_grey ${CMAKE_CURRENT_BINARY_DIR}/smileblink_yale_grey)
  if(QM_FFMPEG AND EXISTS ${qm_bench_yale_src}/labels.tsv)
    file(MAKE_DIRECTORY ${qm_bench_yale_grey})
    foreach(s RANGE 1 15)
      string(LENGTH "${s}" n)
      if(n EQUAL 1)
        set(s "0${s}")
      endif()
      foreach(condition normal happy)
        qm_face_decode(${qm_bench_yale_src}/subject${s}.${condition}
                       ${qm_bench_yale_grey}/subject${s}.${condition}.pgm gray)
      endforeach()
    endforeach()
    target_compile_definitions(smileblink_engine_bench PRIVATE
                               QM_BENCH_YALE_DIR="${qm_bench_yale_grey}")
  endif()
endif()
