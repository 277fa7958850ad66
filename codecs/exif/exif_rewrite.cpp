// A whole JPEG file rewritten from a source stream with a new EXIF block:
// the source's own APP0, "Exif" APP1 and "FPXR" APP2 segments are left out,
// every other segment (ICC profile, XMP, comments, tables) and the scan are
// copied as they are.
#include "codecs/exif/exif_writer.h"
#include "codecs/exif/jpeg_file_io.h"
#include "codecs/exif/jpeg_segment_walker.h"
#include "codecs/exif/jpeg_surgery.h"

using namespace qmexif;

namespace {

bool Replaced(HMSTREAM source, const JpegSegment &seg) {
  return seg.code == 0xE0 || IsExifApp1(source, seg.code, seg.payloadAt, seg.length) ||
         IsFpxrApp2(source, seg.code, seg.payloadAt, seg.length);
}

// Walks the source to its SOS; with a destination, copies the kept
// segments and everything from SOS on.
MRESULT CopyKept(HMSTREAM source, HMSTREAM destination, MByte *buffer, MLong bufferSize) {
  JpegSegmentWalker walker;
  MRESULT st = JpegWalkStart(&walker, source, 0);
  if (st != QM_OK) return st == QM_WALK_MALFORMED ? QM_ERR_UNSUPPORTED : st;
  JpegSegment seg;
  for (;;) {
    st = JpegWalkNext(&walker, &seg);
    if (st == QM_ERR_SEEK) return st;
    if (st != QM_OK || seg.code == 0xD9) return QM_ERR_UNSUPPORTED;
    if (seg.code == 0xDA) break;
    if (destination != MNull && !Replaced(source, seg)) {
      st = CopyRange(source, seg.markerAt, seg.End() - seg.markerAt, destination, buffer, bufferSize);
      if (st != QM_OK) return st;
    }
  }
  if (destination == MNull) return QM_OK;
  return CopyRange(source, seg.markerAt, static_cast<MInt64>(walker.size) - seg.markerAt, destination, buffer,
                   bufferSize);
}

}  // namespace

MRESULT MeSetExifInfo(HMSTREAM destination, HMSTREAM source, const MeExifInfo *info, const MByte *thumbnail,
                      MLong thumbnailSize) {
  // Writing into the stream being copied would overwrite what is still to be read.
  if (destination == MNull || source == MNull || info == MNull || destination == source) return QM_ERR_BAD_ARG;
  MRESULT st = CopyKept(source, MNull, MNull, 0);
  if (st != QM_OK) return st;
  MByte *block = MNull;
  MLong blockSize = 0;
  if (info->kind == 1) {
    st = _MakeExif1(info, thumbnail, thumbnailSize, &block, &blockSize);
    if (st != QM_OK) return st;
  }
  MLong bufferSize = ME_WORK_BUFFER;
  MByte *buffer = _AllocBuffer(&bufferSize);
  if (buffer == MNull) {
    MeFreeExifData(block);
    return QM_ERR_NO_MEMORY;
  }
  static const MByte kSoi[2] = {0xFF, 0xD8};
  st = WriteAt(destination, 0, kSoi, 2);
  if (st == QM_OK && blockSize > 0 && MStreamWrite(destination, block, blockSize) != blockSize) st = QM_ERR_WRITE;
  if (st == QM_OK) st = CopyKept(source, destination, buffer, bufferSize);
  if (st == QM_OK) st = FinishWrites(destination);
  _FreeBuffer(buffer);
  MeFreeExifData(block);
  return st;
}
