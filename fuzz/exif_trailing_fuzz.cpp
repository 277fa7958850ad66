// Fuzzes the readers of the blocks after a JPEG file's end (the QRKM
// maker-data block and the extended block ending FF EA) and their writers
// on arbitrary files: a writer that refuses leaves the file as it was; one
// that succeeds leaves a block its reader finds at the file's end.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "codecs/exif/exif_writer.h"
#include "codecs/exif/ext_exif.h"
#include "fuzz_check.h"
#include "qmexif.h"

using Bytes = std::vector<MByte>;



static Bytes Contents(HMSTREAM s) {
  Bytes out(static_cast<size_t>(MStreamGetSize(s)));
  MStreamSeek(s, STREAM_BEGIN, 0);
  if (!out.empty()) MStreamRead(s, out.data(), static_cast<MLong>(out.size()));
  return out;
}

static HMSTREAM Growing(const Bytes &file) {
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  if (!file.empty()) MStreamWrite(s, file.data(), static_cast<MLong>(file.size()));
  return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  const Bytes file(data, data + size);

  // Readers.
  HMSTREAM s = Growing(file);
  MByte *block = nullptr;
  MLong n = 0;
  if (MeReadQRKMFormStream(s, &block, &n) == 0) {
    Check(block != nullptr && n >= 16);
    MeQRKMInfo *info = nullptr;
    MeCreateQRKMInfo(&info, block, n);
    Check(info != nullptr);
    MDWord length = 0;
    MeGetQRKMFieldData(info, 0x1001, nullptr, &length);
    Bytes item(length + 1);
    MeGetQRKMFieldData(info, 0x1001, item.data(), &length);
    MeDestoryQRKMInfo(info);
    MeFreeExifData(block);
  }
  MeQRKMInfo *raw = nullptr;
  MeCreateQRKMInfo(&raw, file.empty() ? nullptr : file.data(), static_cast<MLong>(file.size()));
  MeDestoryQRKMInfo(raw);
  MeExtExifInfo *ext = nullptr;
  if (MeGetExtExifInfo(s, &ext) == 0) {
    MDWord length = 0;
    MeGetExtExifFieldData(ext, ME_EXT_DATA, nullptr, &length);
    Check(length <= file.size());
    MeFreeExtExifInfo(ext);
  } else {
    Check(ext == nullptr);
  }
  MStreamClose(s);

  // Writers.
  static const MByte qrkm[28] = {'Q', 'R', 'K', 'M', 16, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  static const MByte extBlock[14] = {7, 7, 1, 0, 0, 1, 'Q', 'M', 0, 0, 0, 12, 0xFF, 0xEA};
  s = Growing(file);
  if (MeAddedQRKMTOStream(s, qrkm, sizeof qrkm) != 0) {
    Check(Contents(s) == file);
  } else if (!file.empty()) {  // a block at offset 0 is the whole file, not a trailing block
    MLong at = -1;
    Check(sGotoEOISegment(s, &at) == 0);
  }
  MStreamClose(s);
  s = Growing(file);
  if (MeAddExtExifToJpegFile(s, extBlock, sizeof extBlock) != 0) {
    Check(Contents(s) == file);
  } else {
    MeExtExifInfo *back = nullptr;
    Check(MeGetExtExifInfo(s, &back) == 0);
    Check(back->total == 12 && back->data[0] == 7);
    MeFreeExtExifInfo(back);
  }
  MStreamClose(s);
  return 0;
}
