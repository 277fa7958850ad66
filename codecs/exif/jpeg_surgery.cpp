// In-place insertion of an EXIF block into a JPEG stream: one walk finds
// the region and the frame size, the block is checked and adjusted in a
// copy, and only then is the file written.
#include "codecs/exif/jpeg_surgery.h"

#include "codecs/exif/exif_block_edit.h"
#include "codecs/exif/exif_bytes.h"
#include "codecs/exif/jpeg_file_io.h"
#include "codecs/exif/jpeg_segment_walker.h"
#include "qmmem.h"

using namespace qmexif;

namespace qmexif {

namespace {

bool PayloadStartsWith(HMSTREAM stream, MLong payloadAt, MLong length, const char *id, MLong n) {
  if (length - 2 < n) return false;
  MByte head[8];
  if (MStreamSeek(stream, STREAM_BEGIN, payloadAt) != 0 || MStreamRead(stream, head, n) != n) return false;
  return MMemCmp(head, id, static_cast<MDWord>(n)) == 0;
}

}  // namespace

bool IsExifApp1(HMSTREAM stream, MByte code, MLong payloadAt, MLong length) {
  return code == 0xE1 && PayloadStartsWith(stream, payloadAt, length, "Exif\0\0", 6);
}

bool IsFpxrApp2(HMSTREAM stream, MByte code, MLong payloadAt, MLong length) {
  return code == 0xE2 && PayloadStartsWith(stream, payloadAt, length, "FPXR", 4);
}

}  // namespace qmexif

namespace {

// Where the block goes and what the file is.
struct InsertPlan {
  MLong fileSize;
  MLong regionAt, regionEnd;
  bool exifFound;      // the region starts with an "Exif" APP1
  MLong exifEnd;       // the end of that APP1
  MLong exifPayload;   // the position behind its length field
  MLong width, height;
};

MRESULT WalkFailure(MRESULT st) { return st == QM_ERR_SEEK || st == QM_ERR_READ ? st : QM_ERR_UNSUPPORTED; }

// Walks the file from SOI to its frame header.
MRESULT PlanInsertion(HMSTREAM stream, InsertPlan *plan) {
  JpegSegmentWalker walker;
  MRESULT st = JpegWalkStart(&walker, stream, 0);
  if (st != QM_OK) return WalkFailure(st);
  plan->fileSize = walker.size;
  plan->regionAt = 2;
  plan->exifFound = false;
  // The region runs up to the next marker, so fill bytes (or stray bytes a
  // decoder passes over) behind its last segment go with it: FF fill
  // written in their place can never turn stray bytes into a marker.
  bool open = true, inExifRun = false;
  JpegSegment seg;
  for (bool first = true;; first = false) {
    st = JpegWalkNext(&walker, &seg);
    if (st != QM_OK) return WalkFailure(st);
    if (seg.code == 0xD9 || seg.code == 0xDA) return QM_ERR_UNSUPPORTED;
    if (inExifRun && IsFpxrApp2(stream, seg.code, seg.payloadAt, seg.length)) continue;
    inExifRun = false;
    if (open) {
      plan->regionEnd = seg.markerAt;
      open = false;
    }
    if (IsFrameHeader(seg.code)) break;
    if (!plan->exifFound && IsExifApp1(stream, seg.code, seg.payloadAt, seg.length)) {
      plan->exifFound = inExifRun = open = true;
      plan->regionAt = seg.markerAt;
      plan->exifEnd = seg.End();
      plan->exifPayload = seg.payloadAt;
    } else if (first && seg.code == 0xE0) {
      plan->regionAt = seg.markerAt;
      open = true;
    }
  }
  MByte frame[5];
  if (seg.length < 8) return QM_ERR_UNSUPPORTED;
  if (MStreamSeek(stream, STREAM_BEGIN, seg.payloadAt) != 0) return QM_ERR_SEEK;
  if (MStreamRead(stream, frame, 5) != 5) return QM_ERR_READ;
  plan->height = (frame[1] << 8) | frame[2];
  plan->width = (frame[3] << 8) | frame[4];
  return QM_OK;
}

// The caller's block, copied and made ready for the file: its APP0 dropped
// when the file has one, checked to be whole segments, and given the
// frame's size.
struct PreparedBlock {
  MByte *bytes = MNull;
  MLong length = 0;
  BlockShape shape = {0, -1, false};
  ~PreparedBlock() {
    if (bytes != MNull) MMemFree(MNull, bytes);
  }
};

MRESULT PrepareBlock(HMSTREAM stream, const InsertPlan &plan, const MByte *block, MLong length,
                     PreparedBlock *out) {
  out->bytes = static_cast<MByte *>(MMemAlloc(MNull, static_cast<MDWord>(length)));
  if (out->bytes == MNull) return QM_ERR_NO_MEMORY;
  MMemCpy(out->bytes, block, static_cast<MDWord>(length));
  out->length = length;
  if (_HasE0Tag(stream)) out->length = _RemoveE0Tag(out->bytes, out->length);
  if (out->length == 0) return QM_OK;
  out->shape = MeasureBlock(out->bytes, static_cast<MDWord>(out->length));
  if (!out->shape.whole) return QM_ERR_BAD_ARG;
  MeReplaceImageSize(out->bytes, out->length, plan.width, plan.height);
  return QM_OK;
}

// Replaces the region by the block. A shorter block of one APP1 stretches
// its length over the region; any other shorter block is followed by fill
// bytes FF, which may stand before any marker. A longer block moves the
// rest of the file forward: the file is extended first (the only write
// that can run out of room touches no byte of the photo), then moved, then
// the block written. The stream is left after the bytes written.
MRESULT ReplaceRegion(HMSTREAM stream, const InsertPlan &plan, PreparedBlock *block) {
  const MLong region = plan.regionEnd - plan.regionAt;
  const MLong length = block->length;
  if (length <= region && block->shape.firstApp1 < 0) return QM_OK;
  const MInt64 grow = static_cast<MInt64>(length) - region;
  if (grow > 0 && plan.fileSize + grow > 0x7FFFFFFF) return QM_ERR_UNSUPPORTED;
  if (grow < 0 && block->shape.segments == 1 && block->shape.firstApp1 == 0 && region - 2 <= 0xFFFF) {
    PutU16BE(block->bytes + 2, static_cast<MDWord>(region - 2));
  }
  MLong bufferSize = ME_WORK_BUFFER;
  MByte *buffer = _AllocBuffer(&bufferSize);
  if (buffer == MNull) return QM_ERR_NO_MEMORY;
  MRESULT st = QM_OK;
  if (grow > 0) {
    if (MStreamSeek(stream, STREAM_END, 0) != 0 || MStreamTell(stream) != plan.fileSize) st = QM_ERR_SEEK;
    if (st == QM_OK) st = WriteRepeated(stream, 0, grow, buffer, bufferSize);
    if (st == QM_OK)
      st = MoveFileData(stream, plan.regionEnd, plan.fileSize - plan.regionEnd,
                        static_cast<MLong>(plan.regionEnd + grow), buffer, bufferSize);
  }
  if (st == QM_OK) st = WriteAt(stream, plan.regionAt, block->bytes, length);
  if (st == QM_OK && grow < 0) st = WriteRepeated(stream, 0xFF, -grow, buffer, bufferSize);
  _FreeBuffer(buffer);
  return st == QM_OK ? FinishWrites(stream) : st;
}

bool BadBlockArguments(HMSTREAM stream, const MByte *block, MLong length) {
  return stream == MNull || block == MNull || length < 1;
}

}  // namespace

MBool _HasE0Tag(HMSTREAM stream) {
  if (stream == MNull) return 0;
  const MLong entry = MStreamTell(stream);
  JpegSegmentWalker walker;
  MBool found = 0;
  if (JpegWalkStart(&walker, stream, 0) == QM_OK) {
    JpegSegment seg;
    while (JpegWalkNext(&walker, &seg) == QM_OK) {
      if (seg.code == 0xE0) found = 1;
      if (found || seg.code == 0xDB || seg.code == 0xDA || seg.code == 0xD9 || IsFrameHeader(seg.code)) break;
    }
  }
  MStreamSeek(stream, STREAM_BEGIN, entry);
  return found;
}

MRESULT MeAddExifToJpegFile(HMSTREAM stream, const MByte *block, MLong blockLength) {
  if (BadBlockArguments(stream, block, blockLength)) return QM_ERR_BAD_ARG;
  const MLong entry = MStreamTell(stream);
  InsertPlan plan;
  PreparedBlock prepared;
  MRESULT st = PlanInsertion(stream, &plan);
  if (st == QM_OK) st = PrepareBlock(stream, plan, block, blockLength, &prepared);
  if (st == QM_OK && prepared.length > 0) st = ReplaceRegion(stream, plan, &prepared);
  if (entry >= 0) MStreamSeek(stream, STREAM_BEGIN, entry);
  return st;
}

MRESULT MeAddExifToReservedSpaceInJpegFile(HMSTREAM stream, const MByte *block, MLong blockLength) {
  if (BadBlockArguments(stream, block, blockLength)) return QM_ERR_BAD_ARG;
  InsertPlan plan;
  PreparedBlock prepared;
  MRESULT st = PlanInsertion(stream, &plan);
  if (st == QM_OK && !plan.exifFound) st = QM_ERR_UNSUPPORTED;
  if (st == QM_OK) st = PrepareBlock(stream, plan, block, blockLength, &prepared);
  if (st != QM_OK || prepared.length == 0) return st;
  const MLong room = plan.exifEnd - plan.regionAt;
  if (prepared.shape.segments == 1 && prepared.shape.firstApp1 == 0 && prepared.length <= room) {
    // The file's APP1 length field stays; the block's payload goes behind it.
    st = WriteAt(stream, plan.exifPayload, prepared.bytes + 4, prepared.length - 4);
    return st == QM_OK ? FinishWrites(stream) : st;
  }
  st = ReplaceRegion(stream, plan, &prepared);
  if (st == QM_OK && prepared.length > plan.regionEnd - plan.regionAt) MStreamSeek(stream, STREAM_END, 0);
  return st;
}
