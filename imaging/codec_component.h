// codec_component.h - what every codec component of the library shares: the
// heap and flag it reads from its manager, its state's allocation with the
// codec memory context, the version answer and the fixed-size property
// answers.
#ifndef QM_IMAGING_CODEC_COMPONENT_H
#define QM_IMAGING_CODEC_COMPONENT_H

#include <string.h>

#include "qmbmpinfo.h"
#include "qmcodec.h"
#include "qmmgr.h"

namespace qmcomp {

// The memory handle kept as global data 0x80000001 (pointer-sized); null
// (the process heap) when absent or stored with another size.
MHandle ComponentHeap(hQMCM mgr);

// Zeroed state of `size` bytes on the manager's heap (given back in *heap);
// with `mem`, also the codec memory context (handed to MMgrSetIramMgr when
// flag 0x92000001 is set). A failed context frees the state. 0, 2 or 4.
MRESULT NewState(hQMCM mgr, MDWord size, MVoid **state, MHandle *heap, MMgr **mem);
// Frees the context (may be null) and the state on the heap it came from.
MVoid FreeState(MHandle heap, MVoid *state, MMgr *mem);

// The GetVersionInfo operation of every component: numbers 2, 0, 2 and the
// text "2.0.2.01252007" (the formatter's own result is not passed on); 0.
MRESULT Version(MHandle comp, MDWord *major, MDWord *minor, MDWord *build, MChar *text, MDWord length);

// Writes n 32-bit values when size is exactly 4 * n; 2 otherwise.
MRESULT Answer(MVoid *buffer, MDWord size, const MLong *values, MDWord n);
inline MRESULT Answer1(MVoid *buffer, MDWord size, MLong value) { return Answer(buffer, size, &value, 1); }
// Reads n 32-bit values from a buffer of at least 4 * n bytes; false otherwise.
bool Read(const MVoid *buffer, MDWord size, MLong *values, MDWord n);

// Bytes of a row of `width` pixels of `bits` bits, padded to 4 bytes (the
// component rows' stride), in 64 bits.
inline MInt64 RowStride(MLong width, MInt64 bits) { return ((static_cast<MInt64>(width) * bits + 31) / 32) * 4; }

// The JPEG encoder's output buffer for a picture: about 2/5 byte per pixel
// in whole KB, between 16 KB and 64 KB.
MDWord JpegEncBufferSize(MLong width, MLong height);

// The bitmap information header the PNG and GIF encoders open with: the
// size, the bit count of the format (16 bits marked as bit fields) and the
// resolution.
BmpInfoHeader EncoderInfoHeader(const MCodecEncParams &params);

// Output size {width, height} (8 bytes) given to a row decoder's
// set-dimension call, which may adjust it; on success the result is kept.
MRESULT SetOutputSize(MRESULT (*setDimension)(MHandle, MLong *, MLong *), MHandle codec, const MVoid *buf,
                      MDWord size, MLong *outW, MLong *outH);

// The first fields of every component's state: the word the handle points
// at, the creating manager, the heap the state came from, the codec memory
// context (null for components without one) and the operation table.
struct ComponentBase {
  const QMCMCodecOps *ops;
  hQMCM mgr;
  MHandle heap;
  MMgr *mem;
  QMCMCodecOps table;
};

// The operations of one component (decoders fill dec, encoders enc).
struct ComponentOps {
  MRESULT (*init)(MHandle, MVoid *);
  MRESULT (*destroy)(MHandle);
  MRESULT (*typeId)(MHandle, MDWord *);
  MRESULT (*getProp)(MHandle, MDWord, MVoid *, MDWord);
  MRESULT (*setProp)(MHandle, MDWord, MVoid *, MDWord);
  QMCMDecScanlinesFn dec;
  QMCMEncScanlinesFn enc;
};

// The GetTypeID operation of component ID.
template <MDWord ID>
MRESULT TypeID(MHandle, MDWord *id) {
  if (id == MNull) return QM_ERR_BAD_ARG;
  *id = ID;
  return QM_OK;
}

// A constructor: the zeroed state T (beginning with a ComponentBase) with
// its table, and the memory context when withContext. 0, 2 or 4.
template <class T>
MRESULT Create(hQMCM mgr, MVoid **out, const ComponentOps &wanted, bool withContext) {
  if (mgr == MNull || out == MNull) return QM_ERR_BAD_ARG;
  MVoid *p = MNull;
  MHandle heap = MNull;
  MMgr *mem = MNull;
  const MRESULT res = NewState(mgr, sizeof(T), &p, &heap, withContext ? &mem : MNull);
  if (res != QM_OK) return res;
  ComponentBase &b = static_cast<T *>(p)->base;
  b.mgr = mgr;
  b.heap = heap;
  b.mem = mem;
  b.table.Init = wanted.init;
  b.table.Destroy = wanted.destroy;
  b.table.GetTypeID = wanted.typeId;
  b.table.GetVersionInfo = Version;
  b.table.GetProp = wanted.getProp;
  b.table.SetProp = wanted.setProp;
  if (wanted.dec != MNull) b.table.Scanlines.Decode = wanted.dec;
  else b.table.Scanlines.Encode = wanted.enc;
  b.ops = &b.table;
  *out = p;
  return QM_OK;
}

// Frees a state made by Create.
template <class T>
MVoid Release(T *state) {
  FreeState(state->base.heap, state, state->base.mem);
}

}  // namespace qmcomp

#endif  // QM_IMAGING_CODEC_COMPONENT_H
