// Small readers that answer questions about a GIF stream without a decoder:
// the screen size and depth, the looping block before the first frame and
// the number of frames. They read the stream directly. Their building blocks
// keep internal linkage: giflib, linked into the same host programs, exports
// functions of the same names.
#include "qmgif.h"

#include "qmmem.h"

namespace {

// GIF words are little-endian: bytes 0x40 0x01 give 320.
MWord GetWord(const MByte *bytes) { return (MWord)(bytes[0] | (bytes[1] << 8)); }

// A short read counts as failure, so callers need not look at partial data.
MBool ReadExact(HMSTREAM s, MVoid *buffer, MLong count) {
  return MStreamRead(s, buffer, count) == count;
}

MBool SkipBytes(HMSTREAM s, MLong count) { return MStreamSeek(s, STREAM_CUR, count) == 0; }

// Folds ASCII letters only; digits and the dot must match exactly. Both arguments need at least n
// bytes, as no terminator is looked for.
MBool EqualsIgnoringCase(const MByte *a, const char *b, MLong n) {
  for (MLong i = 0; i < n; ++i) {
    MByte x = a[i], y = (MByte)b[i];
    if (x >= 'A' && x <= 'Z') x = (MByte)(x + 32);
    if (y >= 'A' && y <= 'Z') y = (MByte)(y + 32);
    if (x != y) return MFalse;
  }
  return MTrue;
}

MBool IsGifSignature(const MByte *sig) {
  return EqualsIgnoringCase(sig, "GIF87a", 6) || EqualsIgnoringCase(sig, "GIF89a", 6);
}

// Returns 1 or 0 rather than an MRESULT, and leaves *out alone on failure.
MLong DGifGetWord(HMSTREAM s, MDWord *out) {
  MByte b[2];
  if (!ReadExact(s, b, 2)) return 0;
  *out = GetWord(b);
  return 1;
}

// Width and height are read just to move past them. On success the stream is left for the first
// record.
MRESULT DGifGetScreenDesc(HMSTREAM s) {
  MDWord width, height;
  if (!DGifGetWord(s, &width) || !DGifGetWord(s, &height)) return QM_ERR_BAD_ARG;
  MByte b[3];
  if (!ReadExact(s, b, 3)) return QM_ERR_READ;
  // The low three bits give the table size: 0x87 means 3 << 8, or 768 bytes.
  if (b[0] & 0x80) SkipBytes(s, 3 << ((b[0] & 7) + 1));
  return QM_OK;
}

MRESULT DGifOpenFileHandle(HMSTREAM s) {
  static const char kVersion[] = "GIFVER";
  MByte sig[6];
  if (!ReadExact(s, sig, 6)) return QM_ERR_READ;
  // Just the first three letters are compared, so any version digits pass. Unlike IsGifSignature,
  // this is case-sensitive.
  for (int i = 0; i < 3; ++i)
    if (sig[i] != (MByte)kVersion[i]) return QM_ERR_STATE;
  return DGifGetScreenDesc(s);
}

enum RecordType { kRecordUnknown = 0, kRecordImage = 2, kRecordExtension = 3, kRecordTerminate = 4 };

// Returns 0 both at the end of the data and for an unknown byte. An unknown byte sets *type to
// kRecordUnknown, while a failed read leaves it unchanged.
MLong DGifGetRecordType(HMSTREAM s, MLong *type) {
  MByte b;
  if (!ReadExact(s, &b, 1)) {
    return 0;
  }
  switch (b) {
    case 0x2C: *type = kRecordImage; return 1;
    case 0x3B: *type = kRecordTerminate; return 1;
    case 0x21: *type = kRecordExtension; return 1;
    default: *type = kRecordUnknown; return 0;
  }
}

// Follows data sub-blocks to their terminator.
MRESULT SkipSubBlocks(HMSTREAM s) {
  for (;;) {
    MByte size;
    if (!ReadExact(s, &size, 1)) return QM_ERR_READ;
    if (size == 0) return QM_OK;
    if (!SkipBytes(s, size)) return QM_ERR_STATE;
  }
}

// Entered just after the 0x2C byte. The 8 bytes skipped are position and size; the packed byte
// then tells whether a local table follows.
MRESULT DGifSkipImageDesc(HMSTREAM s) {
  if (!SkipBytes(s, 8)) return QM_ERR_STATE;
  MByte packed;
  if (!ReadExact(s, &packed, 1)) return QM_ERR_READ;
  if ((packed & 0x80) && !SkipBytes(s, 3 << ((packed & 7) + 1))) return QM_ERR_STATE;
  // This byte precedes the sub-blocks and has to be consumed, or SkipSubBlocks would take it for a
  // length.
  MByte codeSize;
  if (!ReadExact(s, &codeSize, 1)) return QM_ERR_READ;
  return SkipSubBlocks(s);
}

}  // namespace

extern "C" {

// Reads from the start of the stream wherever it stands and puts the position back. Each output
// pointer may be null.
QM_API MRESULT GIF_GetInfoFromFile(HMSTREAM stream, MDWord *width, MDWord *height, MDWord *bits) {
  if (stream == nullptr) return QM_ERR_BAD_ARG;
  MLong position = MStreamTell(stream);
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  if (MStreamGetSize(stream) < 13) {
    MStreamSeek(stream, STREAM_BEGIN, position);
    return QM_ERR_UNSUPPORTED;
  }
  MByte head[13];
  MLong got = MStreamRead(stream, head, 13);
  // The position is restored before the read is judged, so a short read leaves the stream where it
  // was too.
  if (MStreamSeek(stream, STREAM_BEGIN, position) != 0) return QM_ERR_SEEK;
  if (got != 13) return QM_ERR_UNSUPPORTED;
  if (width) *width = GetWord(head + 6);
  if (height) *height = GetWord(head + 8);
  if (bits) *bits = (MDWord)(head[10] & 7) + 1;
  return QM_OK;
}

// Reads from the current position, which must be at the signature, and does not restore it. QM_OK
// with dwLoopFound at 0 means that no looping block was found.
QM_API MRESULT GIF_GetGifInfo(HMSTREAM stream, GifLoopInfo *info) {
  if (stream == nullptr || info == nullptr) return QM_ERR_BAD_ARG;
  MMemSet(info, 0, sizeof(GifLoopInfo));
  MByte sig[6];
  if (!ReadExact(stream, sig, 6)) return QM_ERR_READ;
  if (!IsGifSignature(sig)) return QM_ERR_UNSUPPORTED;
  if (!SkipBytes(stream, 4)) return QM_ERR_SEEK;
  MByte packed;
  if (!ReadExact(stream, &packed, 1)) return QM_ERR_READ;
  // The 2 covers the background and aspect bytes. With packed 0x87 the skip is 2 + 768 = 770.
  MLong skip = 2 + ((packed & 0x80) ? 3 << ((packed & 7) + 1) : 0);
  if (!SkipBytes(stream, skip)) return QM_ERR_SEEK;
  for (;;) {
    MByte b;
    if (!ReadExact(stream, &b, 1)) return QM_ERR_READ;
    if (b == 0x3B || b == 0x2C) return QM_OK;
    // Other bytes are passed over one at a time until a known introducer turns up.
    if (b != 0x21) continue;
    MByte label;
    if (!ReadExact(stream, &label, 1)) return QM_ERR_READ;
    // A graphic control, comment or plain text block ends the search, so a looping block behind
    // one of these is not reported.
    if (label == 0xF9 || label == 0xFE || label == 0x01) return QM_OK;
    if (label != 0xFF) continue;
    // id[0] is the length byte, which is why the name is compared from id + 1. The next two bytes
    // skipped are the sub-block's length and its own id.
    MByte id[12];
    if (!ReadExact(stream, id, 12)) return QM_ERR_READ;
    if (!SkipBytes(stream, 2)) return QM_ERR_SEEK;
    MByte count[2];
    if (!ReadExact(stream, count, 2)) return QM_ERR_READ;
    if (EqualsIgnoringCase(id + 1, "NETSCAPE2.0", 11)) {
      info->dwLoopFound = 1;
      info->dwLoopCount = GetWord(count);
    }
    if (!SkipBytes(stream, 1)) return QM_ERR_SEEK;
    return QM_OK;
  }
}

QM_API MRESULT GIF_GetDuration(HMSTREAM stream, MDWord *duration) {
  if (stream == nullptr || duration == nullptr) return QM_ERR_BAD_ARG;
  *duration = 0;
  GifLoopInfo info;
  MRESULT st = GIF_GetGifInfo(stream, &info);
  if (st != QM_OK) return st;
  *duration = info.dwReserved;
  return QM_OK;
}

// Counts from the current position, which must be at the signature. After an error *count still
// holds the images passed so far.
QM_API MRESULT GIF_GetFrameCount(HMSTREAM stream, MDWord *count) {
  if (stream == nullptr || count == nullptr) return QM_ERR_BAD_ARG;
  *count = 0;
  MRESULT st = DGifOpenFileHandle(stream);
  if (st != QM_OK) return st;
  // Holds the latest problem. A failed extension does not stop the loop, and a later complete
  // image resets this to QM_OK. Data that ends without a trailer after a whole image therefore
  // still succeeds.
  MRESULT noted = QM_OK;
  MLong type = kRecordUnknown;
  while (DGifGetRecordType(stream, &type)) {
    if (type == kRecordExtension) {
      MByte label;
      if (!ReadExact(stream, &label, 1) || SkipSubBlocks(stream) != QM_OK) noted = QM_ERR_READ;
    } else if (type == kRecordTerminate) {
      MByte extra;
      MStreamRead(stream, &extra, 1);
      break;
    } else if (type == kRecordImage) {
      MRESULT skip = DGifSkipImageDesc(stream);
      if (skip != QM_OK) {
        noted = skip;
        break;
      }
      // Reached only once the image's sub-blocks were followed to their terminator, so a truncated
      // image is not counted.
      ++*count;
      noted = QM_OK;
    }
  }
  return noted;
}

}  // extern "C"
