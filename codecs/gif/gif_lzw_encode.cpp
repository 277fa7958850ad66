// LZW compression of GIF rows (see gif_lzw_encode.h).
#include "codecs/gif/gif_lzw_encode.h"

#include "qmmem.h"

namespace qm {
namespace gif {

namespace {

// Marks a missing link. Codes stay below 4096, so no code can equal it.
constexpr MWord kEmpty = 0xFFFF;

// Both markers are all ones, so one byte fill sets every link to kEmpty and every slot to
// kEmptySlot.
void EmptyTrie(LzwEncoder *z) {
  MMemSet(z->nodes, 0xFF, sizeof(TrieNode) * kTrieNodes);
  MMemSet(z->slots, 0xFF, sizeof(MDWord) * kHashSlots);
}

// A used slot holds a 20-bit key above a 12-bit code. It cannot be all ones, because the table is
// cleared once code 4093 is assigned.
constexpr MDWord kEmptySlot = 0xFFFFFFFFu;

inline MDWord StringKey(MWord prefix, MByte p) { return (MDWord)prefix << 8 | p; }
// Keeps the top 14 bits of the product, giving 0 to 16383. The probing mask needs kHashSlots to be
// a power of two.
inline MDWord HashSlot(MDWord key) { return (key * 2654435761u) >> (32 - 14); }

// At 8 bits this gives 9-bit codes, a limit of 512 and 258 as the first free code, the state a
// decoder returns to on a clear code.
void ResetTable(LzwEncoder *z) {
  z->codeSize = z->minCodeSize + 1;
  z->limit = (MWord)(1u << z->codeSize);
  z->nextFree = z->firstFree;
}

// The sub-block is full or the data ends: it goes to the staging buffer.
void StageSubBlock(Encoder *e) {
  LzwEncoder *z = e->lzw;
  // Byte 0 is kept for the length, so block and length go out in one piece. Failures are collected
  // in writeFailed because the callers up the chain return nothing.
  z->subBlock[0] = (MByte)z->subFill;
  if (Stage(e, z->subBlock, z->subFill + 1) != QM_OK) e->writeFailed = MTrue;
  z->subFill = 0;
  if (e->stageFill >= kStageFlushMark && _WriteToStrem(e) != QM_OK) e->writeFailed = MTrue;
}

void AppendByte(Encoder *e, MByte b) {
  LzwEncoder *z = e->lzw;
  z->subBlock[1 + z->subFill++] = b;
  // 255 is the largest length a sub-block's single size byte can state.
  if (z->subFill == 255) StageSubBlock(e);
}

// The code writer, kept inline in the compressor's loop.
inline void EmitCode(Encoder *e, MLong code) {
  LzwEncoder *z = e->lzw;
  // Codes are packed from the low bit up. At 9 bits, 256 then 5 give bytes 0x00 and 0x0B, with 2
  // bits left waiting. At most 7 bits wait on entry, so a 12-bit code fits easily.
  z->bits |= (MDWord)code << z->pendingBits;
  z->pendingBits += z->codeSize;
  while (z->pendingBits >= 8) {
    AppendByte(e, (MByte)(z->bits & 0xFF));
    z->bits >>= 8;
    z->pendingBits -= 8;
  }
  // The end code pads the last byte with zero bits, sends the partial sub-block and closes the
  // data. An empty sub-block must not be sent, since its zero length would read as the terminator.
  if (code == z->endCode) {
    if (z->pendingBits > 0) AppendByte(e, (MByte)(z->bits & 0xFF));
    z->bits = 0;
    z->pendingBits = 0;
    if (z->subFill > 0) StageSubBlock(e);
    static const MByte kTerminator = 0;
    if (Stage(e, &kTerminator, 1) != QM_OK) e->writeFailed = MTrue;
  }
}

// Reads pixel x of a row of 1, 4 or 8 bits.
inline MByte Pixel(const MByte *row, MLong x, MLong bits) {
  if (bits == 8) return row[x];
  // The leftmost pixel is in the high bits: at 4 bits, x = 3 is the low half of row[1].
  if (bits == 4) return (MByte)((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
  return (MByte)((row[x >> 3] >> (7 - (x & 7))) & 1);
}

void StartFrame(Encoder *e) {
  LzwEncoder *z = e->lzw;
  EmptyTrie(z);
  z->subFill = 0;
  z->pendingBits = 0;
  z->bits = 0;
  // GIF allows no minimum code size below 2, so 1-bit images use 2: clear is 4, end is 5 and the
  // first free code is 6.
  z->minCodeSize = (MByte)(e->bitsPerPixel == 1 ? 2 : e->bitsPerPixel);
  z->clearCode = (MWord)(1u << z->minCodeSize);
  z->endCode = (MWord)(z->clearCode + 1);
  z->firstFree = (MWord)(z->clearCode + 2);
  ResetTable(z);
  z->prefix = 0;  // a frame without pixels still ends with a valid code
  e->rowsWritten = 0;
  e->writeFailed = MFalse;
  e->frameStarted = MTrue;
}

// The string prefix + p is not in the table: it gets the next free code
// (the prefix's first child from now on), the prefix code is emitted, and p
// starts the next string.
void AddString(Encoder *e, MWord prefix, MByte p) {
  LzwEncoder *z = e->lzw;
  TrieNode *nodes = z->nodes;
  MWord code = z->nextFree;
  nodes[code].firstChild = kEmpty;
  nodes[code].nextSibling = kEmpty;
  nodes[code].suffix = p;
  nodes[code].nextSibling = nodes[prefix].firstChild;
  nodes[prefix].firstChild = code;
  const MDWord key = StringKey(prefix, p);
  // Linear probing from the same start as the lookup in CompressRow; both must step alike or
  // stored strings would not be found.
  MDWord h = HashSlot(key);
  while (z->slots[h] != kEmptySlot) h = (h + 1) & (kHashSlots - 1);
  z->slots[h] = key << 12 | code;
  // Has to precede the width change below: the decoder reads this code at the old width.
  EmitCode(e, prefix);
  ++z->nextFree;
  // The decoder adds each string one code later than this side, hence > and not ==. From 9 bits,
  // the width grows when nextFree reaches 513, just as DeCompGIF's reaches 512.
  if (z->nextFree > z->limit && z->codeSize < 12) {
    ++z->codeSize;
    z->limit = (MWord)(z->limit << 1);
  }
  // The clear code goes out at the current width, so it must come before ResetTable shrinks it.
  // The caller's next prefix is a single pixel, which stays valid in an empty table.
  if (z->nextFree > 4093) {
    EmitCode(e, z->clearCode);
    EmptyTrie(z);
    ResetTable(z);
  }
}

// Compresses pixels [x, width) of one row; the prefix stays in z->prefix.
template <int Bits>
void CompressRow(Encoder *e, const MByte *row, MLong x, MLong width) {
  LzwEncoder *z = e->lzw;
  const MDWord *slots = z->slots;
  MWord prefix = z->prefix;
  for (; x < width; ++x) {
    const MByte p = Bits == 8 ? row[x] : Pixel(row, x, Bits);
    const MDWord key = StringKey(prefix, p);
    // The search stops at the matching key or at an empty slot, which proves the string is new.
    // The low 12 bits of a match are its code, the prefix for the next pixel.
    MDWord h = HashSlot(key), slot;
    while ((slot = slots[h]) != kEmptySlot && (slot >> 12) != key) h = (h + 1) & (kHashSlots - 1);
    if (slot != kEmptySlot) {
      prefix = (MWord)(slot & 0xFFF);
      continue;
    }
    AddString(e, prefix, p);
    prefix = p;
  }
  // Strings run across row ends and across calls, so the open prefix has to survive here.
  z->prefix = prefix;
}

}  // namespace

Encoder *CreateEncoder(HMSTREAM stream) {
  Encoder *e = (Encoder *)MMemAlloc(0, sizeof(Encoder));
  if (e == nullptr) return nullptr;
  // Zeroed pointers let DestroyEncoder release a half-built encoder when a later allocation fails.
  MMemSet(e, 0, sizeof(Encoder));
  e->stream = stream;
  e->stage = (MByte *)MMemAlloc(0, kStageSize);
  e->lzw = (LzwEncoder *)MMemAlloc(0, sizeof(LzwEncoder));
  if (e->lzw) {
    MMemSet(e->lzw, 0, sizeof(LzwEncoder));
    e->lzw->nodes = (TrieNode *)MMemAlloc(0, sizeof(TrieNode) * kTrieNodes);
    e->lzw->slots = (MDWord *)MMemAlloc(0, sizeof(MDWord) * kHashSlots);
  }
  if (e->stage == nullptr || e->lzw == nullptr || e->lzw->nodes == nullptr ||
      e->lzw->slots == nullptr) {
    DestroyEncoder(e);
    return nullptr;
  }
  MMemSet(e->stage, 0, kStageSize);
  EmptyTrie(e->lzw);
  return e;
}

// Frees the encoder's own memory and leaves the stream open, as it belongs to the caller.
void DestroyEncoder(Encoder *e) {
  if (e == nullptr) return;
  if (e->lzw) {
    if (e->lzw->nodes) MMemFree(0, e->lzw->nodes);
    if (e->lzw->slots) MMemFree(0, e->lzw->slots);
    MMemFree(0, e->lzw);
  }
  if (e->stage) MMemFree(0, e->stage);
  MMemFree(0, e);
}

MRESULT _WriteToStrem(Encoder *e) {
  MLong n = e->stageFill;
  // Reset before the write, so bytes that fail to go out are dropped and not retried.
  e->stageFill = 0;
  if (n == 0) return QM_OK;
  if (MStreamWrite(e->stream, e->stage, n) != n) return QM_ERR_WRITE;
  MMemSet(e->stage, 0, (MDWord)n);
  return QM_OK;
}

MRESULT Stage(Encoder *e, const MByte *bytes, MLong count) {
  MRESULT st = QM_OK;
  // Flushing first keeps the byte order, also for a piece that goes straight to the stream. After
  // a failed flush the new bytes are still taken and the error is returned.
  if (e->stageFill + count > kStageSize) st = _WriteToStrem(e);
  if (count > kStageSize) {
    // Larger than the whole buffer: straight to the stream.
    if (MStreamWrite(e->stream, bytes, count) != count) st = QM_ERR_WRITE;
    return st;
  }
  MMemCpy(e->stage + e->stageFill, bytes, (MDWord)count);
  e->stageFill += count;
  return st;
}

void _WriteGIFCode(Encoder *e, MLong code) { EmitCode(e, code); }

// Rows may come in several calls; the call that brings the last one closes the frame. The count is
// cut to the rows still due, and *rowsDone reports the number taken.
MRESULT CompressRows(Encoder *e, MLong rows, const MByte *pixels, MDWord *rowsDone) {
  LzwEncoder *z = e->lzw;
  const MLong width = e->frame.wWidth, height = e->frame.wHeight;
  const MLong bits = e->bitsPerPixel;
  // Rows are padded to 4 bytes: 10 pixels at 4 bits are 40 bits, so 8 bytes.
  const MLong stride = (MLong)(((MInt64)width * bits + 31) / 32 * 4);
  MRESULT st = QM_OK;
  if (rowsDone) *rowsDone = 0;
  if (!e->frameStarted) {
    StartFrame(e);
    MByte m = z->minCodeSize;
    // The code size byte must follow the descriptors already staged and precede the first code.
    // StartFrame clears writeFailed, so a failure here is recorded after it.
    st = Stage(e, &m, 1);
    if (_WriteToStrem(e) != QM_OK) st = QM_ERR_WRITE;
    if (st != QM_OK) e->writeFailed = MTrue;
    _WriteGIFCode(e, z->clearCode);
  }
  if (rows > height - e->rowsWritten) rows = height - e->rowsWritten;
  if (rows < 0) rows = 0;
  for (MLong y = 0; y < rows; ++y) {
    const MByte *row = pixels + (MInt64)y * stride;
    MLong x = 0;
    // The frame's first pixel becomes the opening prefix without a lookup, as a single pixel is
    // already a code.
    if (e->rowsWritten == 0 && y == 0 && width > 0) {
      z->prefix = Pixel(row, 0, bits);
      x = 1;
    }
    if (bits == 8)
      CompressRow<8>(e, row, x, width);
    else if (bits == 4)
      CompressRow<4>(e, row, x, width);
    else
      CompressRow<1>(e, row, x, width);
  }
  e->rowsWritten += rows;
  if (rowsDone) *rowsDone = (MDWord)rows;
  // The open string is still unsent and goes out before the end code. Clearing frameStarted makes
  // the next call begin a new frame. A frame of height 0 ends in its first call.
  if (e->rowsWritten >= height) {
    _WriteGIFCode(e, z->prefix);
    _WriteGIFCode(e, z->endCode);
    st = _WriteToStrem(e);
    e->frameStarted = MFalse;
  }
  // A write that failed anywhere in the frame is reported, never lost.
  if (e->writeFailed) st = QM_ERR_WRITE;
  return st;
}

}  // namespace gif
}  // namespace qm
