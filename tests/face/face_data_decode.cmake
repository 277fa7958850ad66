# Decoding of the face data's JPEG files into the build tree at configure
# time, shared by the face test folders' extras (ffmpeg decodes; the data
# itself stays outside the project).
include_guard(GLOBAL)
find_program(QM_FFMPEG ffmpeg)

# Decodes `src` to `out` in the ffmpeg pixel format `pixfmt` when `src`
# exists and `out` does not yet; a failed decoding leaves no file.
function(qm_face_decode src out pixfmt)
  if(EXISTS ${src} AND NOT EXISTS ${out})
    execute_process(COMMAND ${QM_FFMPEG} -loglevel error -y -i ${src} -pix_fmt ${pixfmt} ${out}
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      file(REMOVE ${out})
    endif()
  endif()
endfunction()
