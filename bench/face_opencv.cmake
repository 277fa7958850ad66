# OpenCV as the peer of the face benchmarks: its C++ libraries (Debian's
# libopencv-*-dev ship no CMake package, so they are found by name) and the
# frontal cascade the built-in model was converted from. Both benchmarks
# build without them; qm_bench_use_opencv(target) adds the OpenCV side only
# when everything is there. The library itself never links OpenCV.
include_guard(GLOBAL)

find_path(QM_OPENCV_INCLUDE_DIR opencv2/objdetect.hpp PATH_SUFFIXES opencv4)
find_library(QM_OPENCV_CORE_LIBRARY opencv_core)
find_library(QM_OPENCV_IMGPROC_LIBRARY opencv_imgproc)
find_library(QM_OPENCV_OBJDETECT_LIBRARY opencv_objdetect)
find_file(QM_OPENCV_FRONTAL_CASCADE haarcascade_frontalface_alt.xml
          PATHS /usr/share/opencv4/haarcascades /usr/share/opencv/haarcascades)
# The smile and eye cascades of the smile and blink benchmark.
find_file(QM_OPENCV_SMILE_CASCADE haarcascade_smile.xml
          PATHS /usr/share/opencv4/haarcascades /usr/share/opencv/haarcascades)
find_file(QM_OPENCV_EYE_CASCADE haarcascade_eye.xml
          PATHS /usr/share/opencv4/haarcascades /usr/share/opencv/haarcascades)

if(QM_OPENCV_INCLUDE_DIR AND QM_OPENCV_CORE_LIBRARY AND QM_OPENCV_IMGPROC_LIBRARY AND
   QM_OPENCV_OBJDETECT_LIBRARY AND QM_OPENCV_FRONTAL_CASCADE)
  set(QM_BENCH_OPENCV_FOUND TRUE)
else()
  set(QM_BENCH_OPENCV_FOUND FALSE)
  message(STATUS "OpenCV C++ libraries or frontal cascade not found: "
                 "the face benchmarks run without their OpenCV side")
endif()

function(qm_bench_use_opencv target)
  if(TARGET ${target} AND QM_BENCH_OPENCV_FOUND)
    target_include_directories(${target} SYSTEM PRIVATE ${QM_OPENCV_INCLUDE_DIR})
    target_link_libraries(${target} PRIVATE ${QM_OPENCV_OBJDETECT_LIBRARY}
                          ${QM_OPENCV_IMGPROC_LIBRARY} ${QM_OPENCV_CORE_LIBRARY})
    target_compile_definitions(${target} PRIVATE QM_BENCH_HAVE_OPENCV=1
                               QM_OPENCV_FRONTAL_CASCADE="${QM_OPENCV_FRONTAL_CASCADE}")
    if(QM_OPENCV_SMILE_CASCADE AND QM_OPENCV_EYE_CASCADE)
      target_compile_definitions(${target} PRIVATE
                                 QM_OPENCV_SMILE_CASCADE="${QM_OPENCV_SMILE_CASCADE}"
                                 QM_OPENCV_EYE_CASCADE="${QM_OPENCV_EYE_CASCADE}")
    endif()
  endif()
endfunction()
