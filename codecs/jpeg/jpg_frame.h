// jpg_frame.h - what the JPEG encoder and decoder share: stream access over a
// caller callback or the platform streams, and 16-byte aligned memory from a
// caller allocator (tracked in a slot table) or the platform heap.
#ifndef QM_CODECS_JPEG_JPG_FRAME_H
#define QM_CODECS_JPEG_JPG_FRAME_H

#include "qjljpeg.h"

// Slots of the table a codec instance owns when the caller gave an allocator;
// each holds the raw address of one caller-allocated block still in use.
constexpr int kJpgMemSlots = 18;

// Stream functions: a null stream handle transfers nothing and returns 0
// without calling anything (so a seek of a null stream reports success).
MLong JpgStreamRead(MVoid *stream, MVoid *buffer, MLong count, JpgStreamFn callback);
MLong JpgStreamWrite(MVoid *stream, const MVoid *buffer, MLong count, JpgStreamFn callback);
MLong JpgStreamSeek(MVoid *stream, MLong origin, MLong offset, JpgStreamFn callback);
MLong JpgStreamTell(MVoid *stream, JpgStreamFn callback);
MLong JpgStreamFlush(MVoid *stream, JpgStreamFn callback);

// A 16-byte aligned block of at least size bytes, or null. The returned
// address is always 1 to 16 bytes past the raw one; the distance is kept in
// the 32-bit word just before it. `slots` is the instance's table (null when
// no allocator was given).
MVoid *JpgMemAlloc(MDWord size, JpgMemAllocFn allocator, MVoid **slots, MVoid *user);
// Null is ignored. A block goes back to the allocator it came from.
MVoid JpgMemFree(MVoid *block, JpgMemFreeFn release, MVoid **slots, MVoid *user);
MVoid JpgMemCopy(MVoid *destination, const MVoid *source, MDWord count);
MVoid *JpgMemSet(MVoid *destination, MByte value, MDWord count);

// The slot table itself, from the platform heap, cleared; released last.
MVoid **JpgMemSlotsCreate();
MVoid JpgMemSlotsDestroy(MVoid **slots);

// The memory fields of an instance, handed around together.
struct JpgMemContext {
  MVoid *user;
  JpgMemAllocFn alloc;
  JpgMemFreeFn release;
  MVoid **slots;
  MVoid *Alloc(MDWord size) const { return JpgMemAlloc(size, alloc, slots, user); }
  // Cleared memory.
  MVoid *Calloc(MDWord size) const {
    MVoid *p = Alloc(size);
    return p == MNull ? MNull : JpgMemSet(p, 0, size);
  }
  MVoid Free(MVoid *p) const { JpgMemFree(p, release, slots, user); }
};

#endif
