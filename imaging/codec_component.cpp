// The shared parts of the codec components: heap, state, version, answers.
#include "imaging/codec_component.h"

#include "qdkkit.h"
#include "qmmem.h"

namespace qmcomp {

// Gives codec components their shared plumbing for creation, property access and teardown.
// NewState takes its heap from ComponentHeap, zeroes the state there and builds a memory context
// on request, and FreeState undoes this on the same heap. Answer and Read copy 32-bit values out
// to and in from property buffers, and SetOutputSize builds on Read.
MHandle ComponentHeap(hQMCM mgr) {
  MHandle heap = MNull;
  MVoid *stored = MNull;
  if (QMCM_GetGlobalDataPtr(mgr, QMCM_GLOBAL_MEMORY_HANDLE, &stored, static_cast<MLong>(sizeof(heap))) == QM_OK &&
      stored != MNull)
    memcpy(&heap, stored, sizeof(heap));
  return heap;
}

// The state and heap outputs are written only after the last step that can fail, so an error
// leaves the caller nothing to free.
MRESULT NewState(hQMCM mgr, MDWord size, MVoid **state, MHandle *heapOut, MMgr **mem) {
  if (mgr == MNull || state == MNull || heapOut == MNull) return QM_ERR_BAD_ARG;
  MHandle heap = ComponentHeap(mgr);
  MVoid *p = MMemAlloc(heap, size);
  if (p == MNull) return QM_ERR_NO_MEMORY;
  memset(p, 0, size);
  if (mem != MNull) {
    // A failed lookup leaves the flag at 0, which skips the MMgrSetIramMgr call below.
    MDWord flag = 0;
    MVoid *stored = MNull;
    if (QMCM_GetGlobalDataPtr(mgr, QMCM_GLOBAL_CODEC_FLAG, &stored, 4) == QM_OK && stored != MNull)
      memcpy(&flag, stored, 4);
    // A context that cannot be made fails the create: nothing half-built is
    // handed out, and only what was taken here is given back.
    if (MMgrInit(heap, mem) != QM_OK || *mem == MNull) {
      MMemFree(heap, p);
      return QM_ERR_NO_MEMORY;
    }
    if (flag != 0) MMgrSetIramMgr(*mem, MNull);
  }
  *state = p;
  *heapOut = heap;
  return QM_OK;
}

MVoid FreeState(MHandle heap, MVoid *state, MMgr *mem) {
  if (mem != MNull) MMgrUninit(mem);
  MMemFree(heap, state);
}

MRESULT Version(MHandle, MDWord *major, MDWord *minor, MDWord *build, MChar *text, MDWord length) {
  if (major != MNull) *major = CODEC_VERSION_MAJOR;
  if (minor != MNull) *minor = CODEC_VERSION_MINOR;
  if (build != MNull) *build = CODEC_VERSION_BUILD;
  if (text != MNull)
    QDK_FormatVersionInfo(CODEC_VERSION_MAJOR, CODEC_VERSION_MINOR, CODEC_VERSION_BUILD, CODEC_VERSION_DATE, text,
                          length);
  return QM_OK;
}

MRESULT Answer(MVoid *buffer, MDWord size, const MLong *values, MDWord n) {
  // The size must match exactly: for n = 2 only 8 passes, while Read also takes a longer buffer.
  if (buffer == MNull || size != 4 * n) return QM_ERR_BAD_ARG;
  memcpy(buffer, values, 4 * n);
  return QM_OK;
}

bool Read(const MVoid *buffer, MDWord size, MLong *values, MDWord n) {
  if (buffer == MNull || size < 4 * n) return false;
  memcpy(values, buffer, 4 * n);
  return true;
}

MRESULT SetOutputSize(MRESULT (*setDimension)(MHandle, MLong *, MLong *), MHandle codec, const MVoid *buf,
                      MDWord size, MLong *outW, MLong *outH) {
  MLong wh[2];
  if (size != 8 || !Read(buf, size, wh, 2)) return QM_ERR_BAD_ARG;
  // The call works on the local copy, so a refused size leaves outW and outH as they were.
  const MRESULT res = setDimension(codec, &wh[0], &wh[1]);
  if (res != QM_OK) return res;
  *outW = wh[0];
  *outH = wh[1];
  return QM_OK;
}

}  // namespace qmcomp
