// codec_rig.h - drives one of the library's codec components the way the
// front ends do: a component manager, the component made by its
// constructor, its operation table, memory streams over test bytes.
#ifndef QM_TESTS_IMAGING_CODEC_RIG_H
#define QM_TESTS_IMAGING_CODEC_RIG_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "qmcodec.h"
#include "qmcodeccomp.h"
#include "qmstream.h"

namespace codectest {

struct Manager {
  hQMCM h = nullptr;
  Manager() { QMCM_Create(nullptr, &h); }
  ~Manager() { QMCM_Destroy(h); }
};

// A manager with every codec component of the library registered, as a
// host registers them.
struct LibraryManager {
  hQMCM h = nullptr;
  LibraryManager() {
    QMCM_Create(nullptr, &h);
    QMCM_RegisterEx(h, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_JPEG, 3, MDecoder_QJL2Create);
    QMCM_RegisterEx(h, QMCM_COMPONENT_JPEG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_JPEG, 3, MEncoder_QJL2Create);
    QMCM_RegisterEx(h, QMCM_COMPONENT_PNG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_PNG, 3, MDecoder_PNGCreate);
    QMCM_RegisterEx(h, QMCM_COMPONENT_PNG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_PNG, 3, MEncoder_PNGCreate);
    QMCM_RegisterEx(h, QMCM_COMPONENT_GIF_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_GIF, 3, MDecoder_GIFCreate);
    QMCM_RegisterEx(h, QMCM_COMPONENT_GIF_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_GIF, 3, MEncoder_GIFCreate);
  }
  ~LibraryManager() { QMCM_Destroy(h); }
  LibraryManager(const LibraryManager &) = delete;
  LibraryManager &operator=(const LibraryManager &) = delete;
};

// A manager with one of the library's components registered for a file type.
struct ManagerWith : Manager {
  ManagerWith(MDWord id, MDWord mainType, MDWord fileType, QMCMCreateFn create) {
    QMCM_RegisterEx(h, id, mainType, GetCodecSubType(fileType), 3, create);
  }
};

// A component of one constructor, destroyed with the rig.
struct Component {
  Manager mgr;
  MHandle h = nullptr;
  MRESULT created = -1;
  explicit Component(QMCMCreateFn create) { created = create(mgr.h, &h); }
  ~Component() {
    if (h != nullptr) ops()->Destroy(h);
  }
  const QMCMCodecOps *ops() const { return static_cast<QMCMCodecComponent *>(h)->pOps; }
  MRESULT Init(void *arg) { return ops()->Init(h, arg); }
  MRESULT Get(MDWord id, void *buf, MDWord size) { return ops()->GetProp(h, id, buf, size); }
  MRESULT Set(MDWord id, void *buf, MDWord size) { return ops()->SetProp(h, id, buf, size); }
  template <class T>
  MRESULT Get(MDWord id, T *v) { return Get(id, v, sizeof(T)); }
  template <class T>
  MRESULT Set(MDWord id, T *v) { return Set(id, v, sizeof(T)); }
  MRESULT Decode(MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
    return ops()->Scanlines.Decode(h, planes, pitches, first, count);
  }
  MRESULT Encode(MByte *planes[3], MLong pitches[3], MLong *count) {
    return ops()->Scanlines.Encode(h, planes, pitches, count);
  }
  MRESULT Destroy() {
    MRESULT r = ops()->Destroy(h);
    h = nullptr;
    return r;
  }
};

// A read stream over bytes the caller keeps.
struct ReadStream {
  std::string bytes;
  HMSTREAM s = nullptr;
  explicit ReadStream(const std::string &b) : bytes(b) {
    s = MStreamOpenFromMemoryBlock(bytes.empty() ? nullptr : &bytes[0], static_cast<MLong>(bytes.size()));
  }
  ~ReadStream() { MStreamClose(s); }
};

// A growing memory stream and what it holds.
struct WriteStream {
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  ~WriteStream() { MStreamClose(s); }
  std::string Bytes() {
    const MLong n = MStreamGetSize(s);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    MStreamSeek(s, STREAM_BEGIN, 0);
    if (n > 0) MStreamRead(s, &out[0], n);
    return out;
  }
};

}  // namespace codectest

#endif
