// Fuzzes the in-place EXIF insertion on arbitrary files: the photo is held
// in a growing memory stream and in a fixed block with a little spare room
// (the first byte says how much). A refusal leaves the file byte for byte
// as it was (in a fixed block a stream code may only have added bytes after
// its end); a success leaves a file whose segments walk cleanly from SOI to
// the frame header with the block's APP1 among them. The whole-file rewrite
// runs on the same bytes.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "codecs/exif/exif_writer.h"
#include "codecs/exif/jpeg_segment_walker.h"
#include "codecs/exif/jpeg_surgery.h"
#include "fuzz_check.h"

using namespace qmexif;
using Bytes = std::vector<MByte>;



static MeExifInfo *Record() {
  MVoid *p = nullptr;
  Check(MeCreateExifInfo(&p, 1) == 0);
  MeExifInfo *info = static_cast<MeExifInfo *>(p);
  const MWord one = 1;
  MeSetExifFieldData(info, 0x010F, "fuzz", 5);
  MeSetExifFieldData(info, 0xA002, &one, 2);
  MeSetExifFieldData(info, 0xA003, &one, 2);
  return info;
}

// Blocks of the writer: one APP1, one with APP2 segments, and an APP0 in
// front of an APP1.
static Bytes Block(int kind) {
  MeExifInfo *info = Record();
  Bytes extra(kind == 1 ? 70000 : 0, 0x3C);
  MByte *b = nullptr;
  MLong n = 0;
  Check(MeMakeExifDataWithExternStream(info, nullptr, 0, extra.empty() ? nullptr : extra.data(),
                                       static_cast<MLong>(extra.size()), &b, &n) == 0);
  Bytes out;
  if (kind == 2) out = {0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 0, 0};
  out.insert(out.end(), b, b + n);
  MeFreeExifData(b);
  MeFreeExifInfo(info);
  return out;
}

static Bytes Contents(HMSTREAM s) {
  Bytes out(static_cast<size_t>(MStreamGetSize(s)));
  MStreamSeek(s, STREAM_BEGIN, 0);
  if (!out.empty()) MStreamRead(s, out.data(), static_cast<MLong>(out.size()));
  return out;
}

// The file walks from SOI to a frame header and holds an "Exif" APP1.
static bool WalksCleanly(HMSTREAM s) {
  JpegSegmentWalker w;
  if (JpegWalkStart(&w, s, 0) != 0) return false;
  JpegSegment seg;
  bool exif = false;
  while (JpegWalkNext(&w, &seg) == 0) {
    if (IsFrameHeader(seg.code)) return exif;
    if (seg.code == 0xDA || seg.code == 0xD9) return false;
    exif = exif || IsExifApp1(s, seg.code, seg.payloadAt, seg.length);
  }
  return false;
}

static bool IsStreamCode(MRESULT st) { return st == QM_ERR_SEEK || st == QM_ERR_READ || st == QM_ERR_WRITE; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  static const Bytes blocks[3] = {Block(0), Block(1), Block(2)};
  const Bytes file(data + 1, data + size);
  const Bytes &block = blocks[data[0] % 3];
  const size_t spare = data[0] / 3;
  for (int reserved = 0; reserved < 2; ++reserved) {
    // Growing stream: nothing but a check can refuse.
    HMSTREAM grow = MStreamOpenFromMemoryBlock(nullptr, 0);
    if (!file.empty()) MStreamWrite(grow, file.data(), static_cast<MLong>(file.size()));
    const MLong n = static_cast<MLong>(block.size());
    MRESULT st = reserved ? MeAddExifToReservedSpaceInJpegFile(grow, block.data(), n)
                          : MeAddExifToJpegFile(grow, block.data(), n);
    if (st != 0) Check(Contents(grow) == file);
    else if (Contents(grow) != file) Check(WalksCleanly(grow));
    MStreamClose(grow);

    // Fixed block with a little room.
    Bytes room = file;
    room.resize(file.size() + spare + 1);
    HMSTREAM fixed = MStreamOpenFromMemoryBlock(room.data(), static_cast<MLong>(file.size() + spare));
    MStreamSetSize(fixed, static_cast<MLong>(file.size()));
    st = reserved ? MeAddExifToReservedSpaceInJpegFile(fixed, block.data(), n) : MeAddExifToJpegFile(fixed, block.data(), n);
    Bytes out = Contents(fixed);
    if (st != 0 && IsStreamCode(st) && out.size() > file.size()) out.resize(file.size());
    if (st != 0) Check(out == file);
    MStreamClose(fixed);
  }

  // The whole-file rewrite into a new stream.
  HMSTREAM src = MStreamOpenFromMemoryBlock(const_cast<MByte *>(file.empty() ? data : file.data()),
                                            static_cast<MLong>(file.size()));
  HMSTREAM dst = MStreamOpenFromMemoryBlock(nullptr, 0);
  MeExifInfo *info = Record();
  MRESULT st = MeSetExifInfo(dst, src, info, nullptr, 0);
  if (st == 0) Check(MStreamGetSize(dst) >= 2);
  MeFreeExifInfo(info);
  MStreamClose(dst);
  MStreamClose(src);
  return 0;
}
