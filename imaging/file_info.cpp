// file_info.cpp - image information for the host: the sniffer, a decoder
// component as last resort for content it does not know, and the count of
// GIF frames (one or several).
#include "imaging/pixel_format.h"
#include "imaging/sniff_reader.h"
#include "qmcodec.h"

using namespace qmsniff;

namespace {

// Answers a query for type, size, kind and depth, asking the sniffer first. MImgGetFileInfo turns
// to a decoder only when the sniffer fails without naming a type, and to GifKind only for a
// recognised GIF whose kind is wanted. Both detours move the stream and put it back afterwards.
// The skipping helpers pass over GIF data without examining it and report a failed skip as a state
// error, apart from a failed read.
MRESULT SkipOrState(HMSTREAM s, MInt64 n) { return Skip(s, n) == QM_OK ? QM_OK : QM_ERR_STATE; }

// Each sub-block is a length byte and that many bytes, and a zero length ends the chain: 03 a b c
// 00 skips three bytes and stops just behind the zero.
MRESULT SkipSubBlocks(HMSTREAM s) {
  for (;;) {
    MByte n = 0;
    if (ReadByte(s, &n) != QM_OK) return QM_ERR_READ;
    if (n == 0) return QM_OK;
    if (SkipOrState(s, n) != QM_OK) return QM_ERR_STATE;
  }
}

MRESULT SkipColorTable(HMSTREAM s, MByte packed) {
  if ((packed & 0x80) == 0) return QM_OK;
  // The low three bits give the table size: 0xF7 has the table bit set and 7 below, so 2 << 7 =
  // 256 entries of 3 bytes, 768 in all.
  return SkipOrState(s, 3 * (static_cast<MInt64>(2) << (packed & 7)));
}

// Kind 2 for one image, 3 for more, walking the blocks from the start.
MRESULT GifKind(HMSTREAM s, MDWord *kind) {
  MByte h[6];
  if (SeekTo(s, 0) != QM_OK || ReadExact(s, h, 6) != QM_OK) return QM_ERR_READ;
  if (h[0] != 'G' || h[1] != 'I' || h[2] != 'F') return QM_ERR_STATE;
  MDWord w, ht;
  if (sGifGetWord(s, &w) == 0 || sGifGetWord(s, &ht) == 0) return QM_ERR_BAD_ARG;
  MByte screen[3];
  if (ReadExact(s, screen, 3) != QM_OK) return QM_ERR_READ;
  MRESULT res = SkipColorTable(s, screen[0]);
  if (res != QM_OK) return res;
  int images = 0;
  for (;;) {
    MByte b = 0;
    if (ReadByte(s, &b) != QM_OK) return QM_ERR_READ;
    if (b == 0x2C) {
      // The second image separator settles the answer, so nothing behind it is read or checked.
      if (++images == 2) {
        *kind = 3;
        return QM_OK;
      }
      MByte d[9];  // position, size, packed
      if (ReadExact(s, d, 9) != QM_OK) return QM_ERR_READ;
      if ((res = SkipColorTable(s, d[8])) != QM_OK) return res;
      MByte codeSize;
      if (ReadByte(s, &codeSize) != QM_OK) return QM_ERR_READ;
      if ((res = SkipSubBlocks(s)) != QM_OK) return res;
    } else if (b == 0x21) {
      MByte label;
      if (ReadByte(s, &label) != QM_OK) return QM_ERR_READ;
      if ((res = SkipSubBlocks(s)) != QM_OK) return res;
    } else {
      *kind = 2;
      // Any other byte ends the walk, the regular trailer included, and gives 2 even if no image
      // came before it.
      return QM_OK;
    }
  }
}

}  // namespace

QM_API MRESULT MImgGetFileInfo(hQMCM hMgr, HMSTREAM hStream, MDWord *pType, MDWord *pSize, MDWord *pKind,
                               MDWord *pDepth) {
  MDWord type = 0;
  MRESULT res = MdUtilsGetImgInfoEx(hStream, &type, pSize, pKind, pDepth);
  // A type that was recognised keeps the sniffer's error; the decoder is not tried for it.
  if (hMgr != MNull && res != QM_OK && type == 0) {
    if (hStream == MNull) return QM_ERR_BAD_ARG;
    const MLong saved = MStreamTell(hStream);
    MStreamSeek(hStream, STREAM_BEGIN, 0);
    MHandle codec = MNull;
    if (MCodec_CreateDecoderEx(hMgr, hStream, 0, 0, MNull, 0, &codec) == QM_OK) {
      type = FILETYPE_ANY_DECODER;
      // Eight bytes are written, so pSize must have room for two values.
      if (pSize != MNull) MCodec_GetProp(codec, CODEC_PROP_IMAGE_SIZE, pSize, 8);
      if (pKind != MNull) *pKind = 1;
      MDWord native = 0, bits = 0;
      if (pDepth != MNull && MCodec_GetProp(codec, CODEC_PROP_NATIVE_FORMAT, &native, 4) == QM_OK) {
        MdUtilsFormatOldColorID(native, MNull, MNull, &bits, MNull);
        *pDepth = bits;
      }
      MCodec_Destroy(codec);
      res = QM_OK;
    }
    MStreamSeek(hStream, STREAM_BEGIN, saved < 0 ? 0 : saved);
  } else if (res == QM_OK && type == FILETYPE_GIF && pKind != MNull) {
    const MLong saved = MStreamTell(hStream);
    // A damaged block chain turns the sniffer's success into a failure, while the type is still
    // reported below.
    res = GifKind(hStream, pKind);
    MStreamSeek(hStream, STREAM_BEGIN, saved < 0 ? 0 : saved);
  }
  if (pType != MNull) *pType = type;
  return res;
}
