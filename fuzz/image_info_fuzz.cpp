// Fuzzes the file-type sniffer on both roads (the image and its EXIF
// thumbnail) and the image information with the GIF frame walk, from a
// position inside the input, which every call must leave where it was.
#include <stdint.h>
#include <stdlib.h>

#include "qmcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  HMSTREAM s = MStreamOpenFromMemoryBlock(size ? (MVoid *)data : (MVoid *)"", (MLong)size);
  if (s == nullptr) return 0;
  const MLong at = size > 3 ? 3 : 0;
  MStreamSeek(s, STREAM_BEGIN, at);
  MDWord type, dims[2], kind, depth;
  MdUtilsGetImgInfoEx(s, &type, dims, &kind, &depth);
  if (MStreamTell(s) != at) abort();
  MdUtilsGetThumbImgInfoEx(s, &type, dims, &kind, &depth);
  if (MStreamTell(s) != at) abort();
  MImgGetFileInfo(nullptr, s, &type, dims, &kind, &depth);
  if (MStreamTell(s) != at) abort();
  hQMCM mgr = nullptr;
  if (QMCM_Create(nullptr, &mgr) == QM_OK) {
    MImgGetFileInfo(mgr, s, &type, dims, &kind, &depth);
    if (MStreamTell(s) != at) abort();
    QMCM_Destroy(mgr);
  }
  MStreamClose(s);
  return 0;
}
