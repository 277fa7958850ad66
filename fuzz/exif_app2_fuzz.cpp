// Fuzzes MeReadExifApp2 with arbitrary blocks (the first two bytes name the
// id asked for). Beyond memory safety it checks that data read back writes
// into segments of the stated size and reads back the same.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "qmexif.h"
#include "qmmem.h"

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 1 << 20) return 0;
  MWord id = static_cast<MWord>(data[0] | (data[1] << 8));
  MByte *out = nullptr;
  MLong length = -1, total = -1;
  MRESULT st = MeReadExifApp2(data + 2, static_cast<MLong>(size - 2), id, &out, &length, &total);
  if (st != 0) {
    Check(out == nullptr && length == 0 && total == 0);
    return 0;
  }
  Check(out != nullptr && length > 0 && length <= static_cast<MLong>(size));
  // Written again as one run without filler and read back.
  MLong segments = (length + QM_EXIF_APP2_PIECE - 1) / QM_EXIF_APP2_PIECE;
  std::vector<MByte> run(static_cast<size_t>(length + 22 * segments));
  Check(MeWriteExifApp2(run.data(), static_cast<MDWord>(run.size()), id, out, length, length) == 0);
  MByte *again = nullptr;
  MLong length2 = 0, total2 = 0;
  Check(MeReadExifApp2(run.data(), static_cast<MLong>(run.size()), id, &again, &length2, &total2) == 0);
  Check(length2 == length && total2 == length && memcmp(again, out, static_cast<size_t>(length)) == 0);
  MMemFree(MNull, again);
  MMemFree(MNull, out);
  return 0;
}
