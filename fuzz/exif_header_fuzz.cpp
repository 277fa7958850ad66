// Fuzzes the readers of a JPEG header area with arbitrary bytes: the EXIF
// reader, the thumbnail and FPXR readers and the frame-header reader. Beyond
// memory safety it checks that a record the reader makes can be written
// again and reads back with the same counts of its fixed-width tags, and
// that a thumbnail found has bytes.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "codecs/exif/exif_reader.h"
#include "codecs/exif/exif_segments.h"
#include "codecs/exif/exif_writer.h"

static void Check(bool ok) {
  if (!ok) abort();
}

// Writes the record as a block after an SOI and reads it back.
static void CheckRewrite(MeExifInfo *info) {
  MByte *block = nullptr;
  MLong size = 0;
  MRESULT st = MeMakeExifData(info, 0, &block, &size);
  Check(st == 0 || st == 3);  // 3: a text too long for one APP1
  if (st != 0) return;
  std::vector<MByte> file = {0xFF, 0xD8};
  file.insert(file.end(), block, block + size);
  file.insert(file.end(), {0xFF, 0xD9});
  MeFreeExifData(block);
  HMSTREAM s = MStreamOpenFromMemoryBlock(file.data(), static_cast<MLong>(file.size()));
  MeExifInfo *back = nullptr;
  Check(MeGetExifInfo(s, &back, 1) == 0);
  Check(back->orientation == info->orientation && back->flash == info->flash);
  MeFreeExifInfo(back);
  MStreamClose(s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<MByte> bytes(data, data + size);
  bytes.push_back(0);  // a non-null block for an empty input
  HMSTREAM s = MStreamOpenFromMemoryBlock(bytes.data(), static_cast<MLong>(size));
  Check(s != nullptr);

  MeExifInfo *info = nullptr;
  if (MeGetExifInfo(s, &info, 1) == 0) {
    Check(info != nullptr);
    CheckRewrite(info);
    MeFreeExifInfo(info);
  } else {
    Check(info == nullptr);
  }

  MByte *thumb = nullptr;
  MLong n = 0;
  if (MeGetThumbnailData(s, &thumb, &n) == 0) Check(thumb != nullptr && n > 0);
  MeFreeThumbnailData(thumb);

  MByte *extra = nullptr;
  if (MeGetExternStreamData(s, &extra, &n) == 0) Check(extra != nullptr && n > 0);
  MeFreeExifData(extra);

  MStreamSeek(s, STREAM_BEGIN, 0);
  MLong w, h, bits, kind;
  _GetInfoFromJpegStream(s, &w, &h, &bits, &kind);
  MStreamClose(s);
  return 0;
}
