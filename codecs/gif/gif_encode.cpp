// The GIF89a encoder: descriptors and tables are staged in a 10240-byte
// buffer that goes to the stream at the first rows of each frame, whenever
// compressed data fills it, at the end of each frame and whenever the next
// piece would not fit. Rows are LZW-compressed through a string trie.
#include "qmgif.h"

#include "codecs/gif/gif_lzw_encode.h"
#include "qmmem.h"

namespace qm {
namespace gif {
namespace {

// Clamps to 1..8, so the result is 2 to 256 entries. The triples array in GIF_EncodeSetColorTab
// relies on that upper bound.
MDWord TableEntries(MDWord bits) {
  if (bits < 1) bits = 1;
  if (bits > 8) bits = 8;
  return 1u << bits;
}

void PutLe16(MByte *p, MDWord v) {
  p[0] = (MByte)(v & 0xFF);
  p[1] = (MByte)((v >> 8) & 0xFF);
}

}  // namespace
}  // namespace gif
}  // namespace qm

using qm::gif::Encoder;

extern "C" {

QM_API MRESULT GIF_EncodeInit(HMSTREAM stream, const BmpInfoHeader *header, MHandle *handle) {
  // Cleared before the other checks, so a caller that passed a handle pointer finds null in it
  // after every failure.
  if (handle) *handle = nullptr;
  if (stream == nullptr || header == nullptr || handle == nullptr) return QM_ERR_BAD_ARG;
  MWord bits = header->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8) return QM_ERR_UNSUPPORTED;
  Encoder *e = qm::gif::CreateEncoder(stream);
  if (e == nullptr) return QM_ERR_NO_MEMORY;
  e->bitsPerPixel = bits;
  e->global.wWidth = (MWord)(header->biWidth & 0xFFFF);
  e->global.wHeight = (MWord)(header->biHeight & 0xFFFF);
  // These defaults let GIF_EncodeSetColorTab size a table and CompressRows find its dimensions
  // before the caller has given global or frame info.
  e->global.dwColorTableBits = bits;
  e->global.dwGlobalFlag = 1;
  e->frame.wWidth = e->global.wWidth;
  e->frame.wHeight = e->global.wHeight;
  static const MByte kSignature[6] = {'G', 'I', 'F', '8', '9', 'a'};
  qm::gif::Stage(e, kSignature, 6);
  *handle = e;
  return QM_OK;
}

// Stages the 7-byte screen descriptor. Bytes reach the stream in call order, so this has to follow
// GIF_EncodeInit directly and come before the colour table.
QM_API MRESULT GIF_EncodeSetGlobalInfo(MHandle handle, const GifGlobalInfo *info) {
  if (handle == nullptr || info == nullptr) return QM_ERR_BAD_ARG;
  Encoder *e = (Encoder *)handle;
  e->global = *info;
  MByte d[7];
  qm::gif::PutLe16(d, info->wWidth);
  qm::gif::PutLe16(d + 2, info->wHeight);
  MDWord packed = 0;
  // Bit 7 announces a global table and the low bits hold its depth minus one: 8 bits give 0x87.
  if (info->dwGlobalFlag) packed = 0x80 + ((info->dwColorTableBits - 1) & 0x0F);
  if (info->dwSortFlag) packed += 0x08 + (((MDWord)info->byColorResolution - 1) & 0xF0);
  d[4] = (MByte)packed;
  d[5] = info->byBackground;
  d[6] = 0;
  return qm::gif::Stage(e, d, 7);
}

// The table belongs to whatever was described last: the frame's local table if its flag is set,
// otherwise the global one. A global table therefore has to be passed before a frame that sets
// dwLocalFlag. With neither flag, size is 0 and any entry is refused.
QM_API MRESULT GIF_EncodeSetColorTab(MHandle handle, const MByte *entries, MDWord count) {
  if (handle == nullptr || entries == nullptr) return QM_ERR_BAD_ARG;
  Encoder *e = (Encoder *)handle;
  MDWord size = 0;
  if (e->frame.dwLocalFlag)
    size = qm::gif::TableEntries(e->frame.wLocalTableBits);
  else if (e->global.dwGlobalFlag)
    size = qm::gif::TableEntries(e->global.dwColorTableBits);
  if (count > size) return QM_ERR_BAD_ARG;
  MByte triples[256 * 3];
  MMemSet(triples, 0, sizeof(triples));
  // Entries are 4 bytes apart and the fourth is dropped. By default bytes 0 and 2 change places;
  // rgbInvert keeps them as they come.
  for (MDWord i = 0; i < count; ++i) {
    const MByte *s = entries + 4 * i;
    MByte *t = triples + 3 * i;
    t[0] = e->rgbInvert ? s[0] : s[2];
    t[1] = s[1];
    t[2] = e->rgbInvert ? s[2] : s[0];
  }
  // The full size goes out rather than count, because readers derive the table length from the
  // descriptor. 200 entries at 8 bits still give 768 bytes, the last 56 entries being zero.
  return qm::gif::Stage(e, triples, size * 3);
}

QM_API MRESULT GIF_EncodeSetLoop(MHandle handle, MBool enable, MDWord count) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  if (!enable) return QM_OK;
  MByte block[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E',
                     '2', '.', '0', 0x03, 0x01, 0, 0, 0};
  // Only 16 bits are stored, so 70000 becomes 4464. A stored 0 means looping without end.
  qm::gif::PutLe16(block + 16, count & 0xFFFF);
  return qm::gif::Stage((Encoder *)handle, block, 19);
}

// Takes effect at the next GIF_EncodeSetFrameInfo, which stages a graphic control block only while
// this is on.
QM_API MRESULT GIF_EncodeSetAnimation(MHandle handle, MBool on) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  ((Encoder *)handle)->animation = on != 0;
  return QM_OK;
}

QM_API MRESULT GIF_EncodeSetRGBInvert(MHandle handle) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  ((Encoder *)handle)->rgbInvert = MTrue;
  return QM_OK;
}

QM_API MRESULT GIF_EncodeSetPixelFormat(MHandle handle, MDWord *format) {
  if (format) *format = 25;  // 8-bit palette indices
  return QM_OK;
}

// Call once per frame, before its local colour table and its rows. The copy kept in e->frame also
// supplies the width and height that CompressRows works to.
QM_API MRESULT GIF_EncodeSetFrameInfo(MHandle handle, const GifFrameInfo *info) {
  if (handle == nullptr || info == nullptr) return QM_ERR_BAD_ARG;
  Encoder *e = (Encoder *)handle;
  e->frame = *info;
  if (e->animation) {
    MByte gce[8] = {0x21, 0xF9, 0x04, 0, 0, 0, 0, 0};
    // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with
    // transparency gives 9.
    gce[3] = (MByte)(((info->dwDisposal << 2) & 0x1C) + (info->dwTransparency ? 1 : 0));
    qm::gif::PutLe16(gce + 4, info->wDelay);
    gce[6] = info->byTransparentIndex;
    MRESULT st = qm::gif::Stage(e, gce, 8);
    if (st != QM_OK) return st;
  }
  MByte d[10];
  d[0] = 0x2C;
  qm::gif::PutLe16(d + 1, info->wLeft);
  qm::gif::PutLe16(d + 3, info->wTop);
  qm::gif::PutLe16(d + 5, info->wWidth);
  qm::gif::PutLe16(d + 7, info->wHeight);
  MDWord packed = 0;
  if (info->dwLocalFlag) packed = 0x80 + ((info->wLocalTableBits - 1u) & 7);
  // Only marks the frame as interlaced. CompressRows takes rows in the order they arrive.
  if (info->dwInterlace) packed += 0x40;
  d[9] = (MByte)packed;
  return qm::gif::Stage(e, d, 10);
}

QM_API MRESULT GIF_EncodeScanLines(MHandle handle, MDWord reserved, MLong rows,
                                   const MByte *pixels, MDWord *rowsDone) {
  if (handle == nullptr || pixels == nullptr) return QM_ERR_BAD_ARG;
  return qm::gif::CompressRows((Encoder *)handle, rows, pixels, rowsDone);
}

// The trailer bypasses the staging buffer, so the last frame must be complete first: CompressRows
// empties that buffer once the final row is in. The encoder is freed even when the write fails, so
// the handle is dead afterwards.
QM_API MRESULT GIF_EncodeUninit(MHandle handle) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  Encoder *e = (Encoder *)handle;
  static const MByte kTrailer = 0x3B;
  MRESULT st = MStreamWrite(e->stream, &kTrailer, 1) == 1 ? QM_OK : QM_ERR_WRITE;
  qm::gif::DestroyEncoder(e);
  return st;
}

}  // extern "C"
