// The JPEG codec's result codes mapped to the library's shared codes.
#include "imaging/jpeg_result.h"

#include "qjljpeg.h"

// Maps the JPEG codec's results to shared codes in one switch, where the decoding flag matters
// only for a stream error: read when decoding, write when encoding. The two wrappers fix that
// flag, and unlisted codes, success included, pass through.
MRESULT MdUtilsConvertResult(MDWord code, MDWord decoding) {
  switch (code) {
    case QJL_JPG_ERR_ARG:
    case QJL_JPG_ERR_ENTROPY: return QM_ERR_BAD_ARG;
    case QJL_JPG_ERR_MEMORY: return QM_ERR_NO_MEMORY;
    case QJL_JPG_ERR_UNSUPPORTED: return QM_ERR_UNSUPPORTED;
    case QJL_JPG_ERR_STREAM: return decoding != 0 ? QM_ERR_READ : QM_ERR_WRITE;
    case QJL_JPG_ERR_SHORT_WRITE: return QM_ERR_WRITE;
    case QJL_JPG_ERR_STOPPED: return QM_ERR_FAILED;
    default: return static_cast<MRESULT>(code);
  }
}

MRESULT MdUtilsDecodeConvertResult(MDWord code) { return MdUtilsConvertResult(code, 1); }
MRESULT MdUtilsEncodeConvertResult(MDWord code) { return MdUtilsConvertResult(code, 0); }
