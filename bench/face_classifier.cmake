# The face classifier benchmark decodes its grey photos with libjpeg when
# the host has it (else it falls back to the data's PGM faces), and scans
# them with OpenCV too when the build finds it.
find_package(JPEG QUIET)
if(TARGET face_classifier_bench AND JPEG_FOUND)
  target_link_libraries(face_classifier_bench PRIVATE JPEG::JPEG)
  target_compile_definitions(face_classifier_bench PRIVATE QM_BENCH_HAVE_JPEG=1)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/face_opencv.cmake)
qm_bench_use_opencv(face_classifier_bench)
