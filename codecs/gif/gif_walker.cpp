// The GIF stream walker: window, refill rule, header, frame walk and frame
// descriptors. Every byte is read from the window after a bounds check; the
// refill rule keeps at least 1024 bytes after the read index while the file
// has more, so a block header or a sub-block always lies in the window.
#include "codecs/gif/gif_walker.h"

#include "qmmem.h"

namespace qm {
namespace gif {

namespace {

MWord Le16(const MByte *p) { return (MWord)(p[0] | (p[1] << 8)); }

// Letters are folded to lower case before comparing, so GIF89A passes as well. The caller must
// have six readable bytes at p.
MBool SignatureMatches(const MByte *p) {
  static const char kGif87[] = "gif87a";
  static const char kGif89[] = "gif89a";
  MBool is87 = MTrue, is89 = MTrue;
  for (int i = 0; i < 6; ++i) {
    MByte lower = (p[i] >= 'A' && p[i] <= 'Z') ? (MByte)(p[i] + 32) : p[i];
    if (lower != (MByte)kGif87[i]) is87 = MFalse;
    if (lower != (MByte)kGif89[i]) is89 = MFalse;
  }
  return is87 || is89;
}

// Graphic control values belong to the next frame only.
void ClearControlValues(GifFrameInfo *info) {
  info->wDelay = 0;
  info->dwDisposal = 0;
  info->dwTransparency = 0;
  info->byTransparentIndex = 0;
}

}  // namespace

// On success the caller owns the container and releases it with ReleaseGif, which does not close
// the stream. On failure *out stays null.
MRESULT InitGif(HMSTREAM stream, Container **out) {
  if (out) *out = nullptr;
  if (stream == nullptr || out == nullptr) return QM_ERR_BAD_ARG;
  Container *c = (Container *)MMemAlloc(0, sizeof(Container));
  if (c == nullptr) return QM_ERR_NO_MEMORY;
  MMemSet(c, 0, sizeof(Container));
  c->stream = stream;
  c->fileSize = MStreamGetSize(stream);
  if (c->fileSize < 0) c->fileSize = 0;
  MLong start = MStreamTell(stream);
  c->bytesRead = start > 0 ? start : 0;
  c->capacity = c->fileSize < kWindowSize ? (MLong)c->fileSize : kWindowSize;
  // Zero is a valid file offset, so the cleared record cannot stand for "not known yet".
  c->rewindOffset = -1;
  c->window = (MByte *)MMemAlloc(0, (MDWord)(c->capacity > 0 ? c->capacity : 1));
  if (c->window == nullptr) {
    MMemFree(0, c);
    return QM_ERR_NO_MEMORY;
  }
  ReadFileDataToBuffer(c, 0);
  if (c->valid == 0) {
    ReleaseGif(c);
    return QM_ERR_READ;
  }
  *out = c;
  return QM_OK;
}

// With 4096 valid bytes and the index at 3500, keep is 596: those bytes move to the front and up
// to 3500 new ones follow. bytesRead and valid grow by the same amount and index becomes 0, so
// CurrentOffset is unchanged when keep is the unread remainder. A failed read counts as no bytes,
// and the result is 1 either way.
MLong ReadFileDataToBuffer(Container *c, MLong keep) {
  if (keep < 0) keep = 0;
  if (keep > c->valid) keep = c->valid;
  if (keep > 0 && keep < c->valid) MMemMove(c->window, c->window + c->valid - keep, (MDWord)keep);
  MInt64 left = c->fileSize - c->bytesRead;
  MInt64 room = c->capacity - keep;
  MInt64 want = left < room ? left : room;
  MLong got = want > 0 ? MStreamRead(c->stream, c->window + keep, (MLong)want) : 0;
  if (got < 0) got = 0;
  c->valid = keep + got;
  c->bytesRead += got;
  c->index = 0;
  return 1;
}

void ApplyRefillRule(Container *c) {
  MLong left = c->valid - c->index;
  if (left < 0) left = 0;
  if (left < kRefillMargin && c->bytesRead < c->fileSize) ReadFileDataToBuffer(c, left);
}

MBool SeekToOffset(Container *c, MInt64 offset) {
  MInt64 start = WindowStart(c);
  // An offset still covered by the window costs no stream access; one equal to bytesRead is
  // allowed and leaves nothing unread until the refill.
  if (offset >= start && offset <= c->bytesRead) {
    c->index = (MLong)(offset - start);
    ApplyRefillRule(c);
    return MTrue;
  }
  if (offset < 0 || offset > c->fileSize) return MFalse;
  if (MStreamSeek(c->stream, STREAM_BEGIN, (MLong)offset) != 0) return MFalse;
  c->bytesRead = offset;
  // The old bytes do not adjoin the new offset, so none may be kept.
  c->valid = 0;
  ReadFileDataToBuffer(c, 0);
  return MTrue;
}

MBool SkipSubBlocks(Container *c) {
  for (;;) {
    ApplyRefillRule(c);
    if (c->index >= c->valid) return MFalse;
    MLong size = c->window[c->index++];
    if (size == 0) return MTrue;
    // The index already stands past the length byte, so a sub-block cut short by the end of the
    // file is refused before it is skipped.
    if (c->index + size > c->valid) return MFalse;
    c->index += size;
  }
}

MRESULT ReadHead(Container *c) {
  // The signature takes 6 bytes and the screen descriptor 7; both are read from the window start,
  // so this must run before the window moves.
  if (c->valid < 13 || !SignatureMatches(c->window)) return QM_ERR_UNSUPPORTED;
  const MByte *p = c->window;
  MByte packed = p[10];
  c->global.wWidth = Le16(p + 6);
  c->global.wHeight = Le16(p + 8);
  c->global.dwGlobalFlag = packed & 0x80;
  c->global.dwColorTableBits = (MDWord)(packed & 7) + 1;
  c->global.dwSortFlag = packed & 8;
  c->global.byColorResolution = (MByte)((packed & 0x70) >> 5);
  c->global.byBackground = p[11];
  c->index = 13;
  if (c->global.dwGlobalFlag &&
      !GetColorTable(c, &c->globalTable, 1u << c->global.dwColorTableBits))
    return QM_ERR_NO_MEMORY;
  c->headerEnd = CurrentOffset(c);
  return QM_OK;
}

MBool GetColorTable(Container *c, ColorTable *table, MDWord count) {
  MLong bytes = (MLong)count * 3;
  // At least one byte must follow the table, so one that ends exactly at the last valid byte is
  // refused.
  if (c->index + bytes >= c->valid) return MFalse;
  MByte *rgb = (MByte *)MMemAlloc(0, (MDWord)bytes);
  if (rgb == nullptr) return MFalse;
  MMemCpy(rgb, c->window + c->index, (MDWord)bytes);
  c->index += bytes;
  table->count = count;
  table->rgb = rgb;
  return MTrue;
}

MBool MovetoFrame(Container *c, MLong index, GifFrameInfo *info) {
  // frameIndex counts passed frames, so a lower target can only be reached by walking again from
  // the start.
  if (c->frameIndex > index) {
    MInt64 back = c->rewindOffset >= 0 ? c->rewindOffset : c->headerEnd;
    if (!SeekToOffset(c, back)) return MFalse;
    c->frameIndex = 0;
  }
  for (;;) {
    // The refill may move the window's data, so it has to come before p and here are taken.
    ApplyRefillRule(c);
    if (c->index >= c->valid) return MFalse;
    const MByte *p = c->window + c->index;
    MLong left = c->valid - c->index;
    MInt64 here = CurrentOffset(c);
    if (p[0] == 0x3B) return MFalse;
    if (p[0] == 0x21) {
      if (left < 2) return MFalse;
      if (p[1] == 0xF9) {
        if (c->frameIndex == 0 && c->rewindOffset < 0) c->rewindOffset = here;
        if (left >= 7 && p[2] >= 4) {
          info->wDelay = Le16(p + 4);
          // For a flag byte of 0x09 the disposal is 2 and the transparency flag 1.
          info->dwDisposal = (MDWord)((p[3] & 0x1C) >> 2);
          info->dwTransparency = p[3] & 1;
          info->byTransparentIndex = p[6];
        }
      }
      // Every extension (control, comment, application, plain text and
      // unknown labels) is passed over by its sub-blocks.
      c->index += 2;
      if (!SkipSubBlocks(c)) return MFalse;
      continue;
    }
    if (p[0] == 0x2C) {
      if (c->frameIndex == 0 && c->rewindOffset < 0) c->rewindOffset = here;
      // The test comes before the descriptor is consumed, so the caller finds the index on the
      // 0x2C.
      if (c->frameIndex == index) return MTrue;
      if (left < 10) return MFalse;
      MByte packed = p[9];
      info->dwLocalFlag = packed & 0x80;
      info->wLocalTableBits = (MWord)((packed & 7) + 1);
      c->index += 10;
      // The low three bits give the table size: 7 means 3 << 8, or 768 bytes. With the descriptor
      // that is 778, still under the 1024-byte margin.
      if (packed & 0x80) c->index += 3 << ((packed & 7) + 1);
      ApplyRefillRule(c);
      if (c->index >= c->valid) return MFalse;
      c->index += 1;  // minimum code size
      if (!SkipSubBlocks(c)) return MFalse;
      ++c->frameIndex;
      ClearControlValues(info);
      continue;
    }
    // An unknown byte between blocks is stepped over until a known block starts.
    ++c->index;
  }
}

MRESULT GetFrameInfo(Container *c, MLong index, GifFrameInfo *info) {
  if (c->phase != kBetweenFrames) {
    if (index == c->frameIndex) {
      *info = c->frame;
      return QM_OK;
    }
    // The frame is closed first so that the walk starts at a block boundary with frameIndex
    // already advanced.
    FinishFrame(c);
  }
  MMemSet(&c->frame, 0, sizeof(c->frame));
  c->localCount = 0;
  c->localMissing = MFalse;
  if (!MovetoFrame(c, index, &c->frame)) return QM_ERR_FAILED;
  if (c->valid - c->index < 10) return QM_ERR_FAILED;
  const MByte *p = c->window + c->index;
  GifFrameInfo *f = &c->frame;
  f->wLeft = Le16(p + 1);
  f->wTop = Le16(p + 3);
  f->wWidth = Le16(p + 5);
  f->wHeight = Le16(p + 7);
  if (f->wWidth == 0 || f->wHeight == 0) return QM_ERR_FAILED;
  if (f->wLeft > c->global.wWidth) f->wLeft = 0;
  if (f->wTop > c->global.wHeight) f->wTop = 0;
  MByte packed = p[9];
  f->dwInterlace = packed & 0x40;
  f->dwLocalFlag = packed & 0x80;
  f->wLocalTableBits = (MWord)((packed & 7) + 1);
  c->descOffset = CurrentOffset(c);
  c->index += 10;
  MLong tableBytes = 0;
  if (f->dwLocalFlag) {
    MDWord count = 1u << f->wLocalTableBits;
    tableBytes = (MLong)count * 3;
    // The strict comparison leaves room for the minimum code size byte after the table.
    if (c->index + tableBytes < c->valid) {
      MMemCpy(c->localRgb, c->window + c->index, (MDWord)tableBytes);
      c->localCount = count;
      c->index += tableBytes;
    } else {
      c->localMissing = MTrue;
    }
  }
  // The announced table size counts even when the table could not be read.
  c->dataOffset = c->descOffset + 10 + tableBytes;
  c->phase = kDescriptorRead;
  *info = *f;
  return QM_OK;
}

void FinishFrame(Container *c) {
  if (c->phase == kBetweenFrames) return;
  if (c->phase == kDescriptorRead) {
    // The extra 1 passes the minimum code size byte, which is not part of the sub-blocks.
    if (SeekToOffset(c, c->dataOffset + 1)) SkipSubBlocks(c);
  } else if (!c->reader.terminatorSeen) {
    // The reader may have stopped inside a sub-block; its remaining bytes must go first, or
    // SkipSubBlocks would take pixel data for a length byte.
    MLong left = c->valid - c->index;
    c->index += c->reader.subLeft < left ? c->reader.subLeft : left;
    c->reader.subLeft = 0;
    SkipSubBlocks(c);
  }
  // The frame counts as passed even if its data ended early.
  ++c->frameIndex;
  c->phase = kBetweenFrames;
}

void ReleaseGif(Container *c) {
  if (c == nullptr) return;
  if (c->globalTable.rgb) MMemFree(0, c->globalTable.rgb);
  if (c->window) MMemFree(0, c->window);
  MMemFree(0, c);
}

}  // namespace gif
}  // namespace qm
