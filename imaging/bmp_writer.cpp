// bmp_writer.cpp - raw rows saved as a Windows bitmap through the safe
// replace of the target file.
#include <string.h>

#include "platform/safe_replace.h"
#include "qmimgutils.h"

namespace {

constexpr MDWord kFileHeaderBytes = 14;
constexpr MDWord kInfoHeaderBytes = 40;
constexpr MDWord kHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;
constexpr MLong kMaxWriteChunk = 1 << 30;

void Put16(MByte *p, MDWord v) {
  p[0] = static_cast<MByte>(v);
  p[1] = static_cast<MByte>(v >> 8);
}

void Put32(MByte *p, MDWord v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

bool SupportedBits(MLong bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Bytes between the headers and the pixel data: the 16-bit channel masks or a
// colour table of 2^bits entries below 16 bits.
MDWord ExtraBytes(MLong bits) {
  if (bits == 16) return 16;
  if (bits <= 8) return 4u << bits;
  return 0;
}

// Colour table entry i of 2^bits: a grey ramp from black to white (black
// and white for 1 bit, i for 8 bits), stored B, G, R, 0.
void FillColourTable(MByte *table, MLong bits) {
  const MDWord n = 1u << bits;
  for (MDWord i = 0; i < n; ++i) {
    const MByte level = static_cast<MByte>(i * 255 / (n - 1));
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = level;
    table[4 * i + 3] = 0;
  }
}

bool WriteAll(HMSTREAM out, const MByte *data, MUInt64 count) {
  while (count > 0) {
    const MLong chunk = count > static_cast<MUInt64>(kMaxWriteChunk) ? kMaxWriteChunk : static_cast<MLong>(count);
    if (MStreamWrite(out, data, chunk) != chunk) return false;
    data += chunk;
    count -= static_cast<MUInt64>(chunk);
  }
  return true;
}

}  // namespace

QM_EXTERN_C_BEGIN

QM_API MLong MdUtilsSaveAsBmp(const MChar *path, const MByte *pixels, MLong width, MLong height,
                              MLong bitsPerPixel) {
  if (path == MNull || pixels == MNull || width <= 0 || height <= 0 || !SupportedBits(bitsPerPixel)) return 0;
  const MUInt64 rowBytes = (static_cast<MUInt64>(width) * static_cast<MUInt64>(bitsPerPixel) + 31) / 32 * 4;
  const MUInt64 dataBytes = rowBytes * static_cast<MUInt64>(height);
  const MDWord extra = ExtraBytes(bitsPerPixel);
  const MDWord dataOffset = kHeadersBytes + extra;
  const MUInt64 fileBytes = dataBytes + dataOffset;
  if (fileBytes > 0xFFFFFFFFu) return 0;

  MByte head[kHeadersBytes + 1024];
  memset(head, 0, sizeof head);
  head[0] = 'B';
  head[1] = 'M';
  Put32(head + 2, static_cast<MDWord>(fileBytes));
  Put32(head + 10, dataOffset);
  Put32(head + 14, kInfoHeaderBytes);
  Put32(head + 18, static_cast<MDWord>(width));
  Put32(head + 22, static_cast<MDWord>(height));
  Put16(head + 26, 1);
  Put16(head + 28, static_cast<MDWord>(bitsPerPixel));
  Put32(head + 30, bitsPerPixel == 16 ? 3 : 0);  // bit fields for 16 bits
  if (bitsPerPixel == 16) {
    Put32(head + 54, 0xF800);
    Put32(head + 58, 0x07E0);
    Put32(head + 62, 0x001F);
  } else if (extra != 0) {
    FillColourTable(head + kHeadersBytes, bitsPerPixel);
  }

  QMSafeReplace sr;
  HMSTREAM out = MNull;
  if (QMSafeReplaceBegin(&sr, path, &out) != QM_OK) return 0;
  if (!WriteAll(out, head, dataOffset) || !WriteAll(out, pixels, dataBytes)) {
    QMSafeReplaceAbort(&sr);
    return 0;
  }
  return QMSafeReplaceCommit(&sr) == QM_OK ? 1 : 0;
}

QM_EXTERN_C_END
