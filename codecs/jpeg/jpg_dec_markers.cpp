// The decoder's marker walk: the dispatch from marker codes to segment
// readers, the quantisation and Huffman table segments, the marker search in
// entropy-coded data and the resynchronisation at restart markers.
#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_tables.h"

namespace {

// Reads the segments around the entropy-coded data and finds the way back to a marker after
// damage. NextMarker leaves the code it finds in the reader's pending field; JpgDecReadHeader
// takes it from there, clears it and dispatches until EOI, a scan header that asks to stop, or an
// error. The table readers count down the segment length as they consume it and refuse a segment
// that does not come out even. JpgDecRestart shares the search and the pending field, but may
// leave a marker there for later reads.
constexpr MLong kSOI = 0xD8, kSOS = 0xDA, kDQT = 0xDB, kDHT = 0xC4, kDNL = 0xDC, kDRI = 0xDD;
constexpr MLong kRST0 = 0xD0;

bool IsRst(MLong m) { return m >= kRST0 && m <= kRST0 + 7; }

// The length counts its own two bytes, hence the start at 2 and the refusal of a smaller value.
MRESULT SkipSegment(JpgBitReader *r) {
  MLong len = JpgRead16(r);
  for (MLong i = 2; i < len && !Truncated(r); ++i) JpgReadByte(r);
  return Truncated(r) || len < 2 ? QJL_JPG_ERR_STREAM : QJL_JPG_OK;
}

MRESULT ReadDQT(JpgDecoder *dec) {
  JpgBitReader *r = &dec->reader;
  MLong left = JpgRead16(r) - 2;
  while (left > 0 && !Truncated(r)) {
    MLong pq = JpgReadByte(r);
    MLong tq = pq & 15;
    if (tq > 3) return QJL_JPG_ERR_STREAM;
    bool wide = (pq >> 4) != 0;
    // The values arrive in zig-zag order and are stored in natural order.
    for (int k = 0; k < 64; ++k)
      dec->quant[tq][jpg_natural_order[k]] = static_cast<MWord>(wide ? JpgRead16(r) : JpgReadByte(r));
    JpgDecSetDeQuantScale(dec, tq);
    // One byte for precision and table number, then 64 values of two bytes or one: 1 + 128 or 1 +
    // 64.
    left -= wide ? 129 : 65;
  }
  if (left != 0 || Truncated(r)) return QJL_JPG_ERR_STREAM;
  dec->seenDQT = MTrue;
  return QJL_JPG_OK;
}

MRESULT ReadDHT(JpgDecoder *dec) {
  JpgBitReader *r = &dec->reader;
  MLong left = JpgRead16(r) - 2;
  while (left >= 17 && !Truncated(r)) {
    MLong tc = JpgReadByte(r);
    bool ac = (tc & 0x10) != 0;
    // The class bit is taken off and the rest must be a table number: 0x11 gives AC table 1, while
    // 0x20 leaves 32 and is refused below.
    MLong n = ac ? tc - 16 : tc;
    if (n < 0 || n > 3) return QJL_JPG_ERR_STREAM;
    JpgHuffTable &t = ac ? dec->acTab[n] : dec->dcTab[n];
    MLong total = 0;
    t.counts[0] = 0;
    for (int l = 1; l <= 16; ++l) {
      t.counts[l] = static_cast<MByte>(JpgReadByte(r));
      total += t.counts[l];
    }
    // Checked before the symbols are stored, since sixteen count bytes can add up to far more than
    // 256.
    if (total > left - 17 || total > 256) return QJL_JPG_ERR_STREAM;
    for (MLong i = 0; i < total; ++i) t.symbols[i] = static_cast<MByte>(JpgReadByte(r));
    if (Truncated(r)) return QJL_JPG_ERR_STREAM;
    MRESULT res = JpgDecSetHuffTable(dec, n, ac);
    if (res != QJL_JPG_OK) return res;
    left -= 17 + total;
  }
  if (left != 0 || Truncated(r)) return QJL_JPG_ERR_STREAM;
  dec->seenDHT = MTrue;
  return QJL_JPG_OK;
}

// DNL and DRI: a length of 4 and one 16-bit value.
MRESULT ReadWord(JpgBitReader *r, MLong *value) {
  if (JpgRead16(r) != 4) return QJL_JPG_ERR_STREAM;
  *value = JpgRead16(r);
  return Truncated(r) ? QJL_JPG_ERR_STREAM : QJL_JPG_OK;
}

}  // namespace

// Finds the next 0xFF followed by a code other than 0x00, which is a stuffed data byte; repeated
// 0xFF bytes are fill. In FF 00 12 FF FF D9 the result is D9.
MRESULT NextMarker(JpgBitReader *r) {
  for (;;) {
    MLong b;
    do {
      b = JpgReadByte(r);
      if (r->overrun) return QJL_JPG_ERR_STREAM;  // past the appended EOI
    } while (b != 0xFF);
    do {
      b = JpgReadByte(r);
      if (r->overrun) return QJL_JPG_ERR_STREAM;
    } while (b == 0xFF);
    if (b != 0x00) {
      r->pending = b;
      return QJL_JPG_OK;
    }
  }
}

MRESULT JpgDecReadHeader(JpgDecoder *dec) {
  JpgBitReader *r = &dec->reader;
  // Markers start on a byte boundary, so bits left over from entropy-coded data are dropped first.
  JpgDropPartialByte(r);
  for (;;) {
    // Entropy decoding may have met the marker already; searching again would skip it.
    if (r->pending == 0) {
      MRESULT res = NextMarker(r);
      if (res != QJL_JPG_OK) return res;
    }
    MLong m = r->pending;
    r->pending = 0;
    if (!dec->seenSOI && m != kSOI) continue;  // everything before the first SOI
    MRESULT res = QJL_JPG_OK;
    switch (m) {
      case kSOI:
        if (dec->seenSOI) return QJL_JPG_ERR_STREAM;
        dec->seenSOI = MTrue;
        dec->restartInterval = 0;
        break;
      case 0xC0:
      case 0xC1:
      case 0xC2:
        dec->selectable = m == 0xC0 ? 2 : 4;
        res = GetSOF(dec, m == 0xC2);
        break;
      // Lossless, differential and arithmetic-coded frames and the reserved code C8. C4 and CC are
      // missing from the run because they are DHT and DAC.
      case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC8: case 0xC9: case 0xCA: case 0xCB:
      case 0xCD: case 0xCE: case 0xCF:
        dec->process = kJpgUnsupported;
        return QJL_JPG_ERR_UNSUPPORTED;
      case kDHT:
        res = ReadDHT(dec);
        break;
      case 0xCC:
        return QJL_JPG_ERR_UNSUPPORTED;
      case kJpgEOI:
        dec->state = kJpgStateEnd;
        return QJL_JPG_OK;
      case kSOS: {
        if (!dec->seenSOF) return QJL_JPG_ERR_STREAM;
        MBool stop = MFalse;
        res = JpgDecReadScanHeader(dec, &stop);
        // Without a stop the walk goes on through the scan's data to the next marker that is not a
        // restart.
        if (res == QJL_JPG_OK && stop) return QJL_JPG_OK;
        break;
      }
      case kDQT:
        res = ReadDQT(dec);
        break;
      case kDNL: {
        // Only a frame of height 0 may take its height from a DNL, and such
        // frames are refused: the frame's height stays, since the callers'
        // planes and the MCU geometry both come from it.
        MLong h = 0;
        res = ReadWord(r, &h);
        break;
      }
      case kDRI:
        res = ReadWord(r, &dec->restartInterval);
        break;
      case 0x01:
        break;
      default:
        if (IsRst(m)) break;
        if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) {
          res = SkipSegment(r);
          break;
        }
        return QJL_JPG_ERR_UNSUPPORTED;  // DHP, EXP, JPGn and codes below 0xC0
    }
    if (res != QJL_JPG_OK) return res;
  }
}

// Resynchronises the reader in use, the current scan's or the main one, and resets the predictors
// whether or not the marker was found. Damage is not reported as an error here.
MRESULT JpgDecRestart(JpgDecoder *dec) {
  JpgScan *scan = dec->multiScan ? dec->curScan : MNull;
  JpgBitReader *r = scan != MNull ? &scan->reader : &dec->reader;
  JpgDropPartialByte(r);
  bool searchFailed = r->pending == 0 && NextMarker(r) != QJL_JPG_OK;
  if (!searchFailed) {
    const MLong n = r->expectedRst;
    for (;;) {
      MLong m = r->pending;
      if (m == kRST0 + n) {
        r->pending = 0;
        break;
      }
      // One or two numbers back, modulo 8: with RST0 expected, RST7 gives (0 - 7) & 7 = 1 and
      // counts as old.
      bool behind = IsRst(m) && (((n - (m - kRST0)) & 7) == 1 || ((n - (m - kRST0)) & 7) == 2);
      if (m < 0xC0 || behind) {
        // An older restart marker or stray code: look further.
        r->pending = 0;
        if (NextMarker(r) != QJL_JPG_OK) {
          searchFailed = true;
          break;
        }
        continue;
      }
      bool ahead = IsRst(m) && (((m - kRST0 - n) & 7) == 1 || ((m - kRST0 - n) & 7) == 2);
      if (!IsRst(m) || ahead) break;  // left pending: the interval decodes grey
      // A restart marker three to five numbers off tells neither direction, so it is taken as the
      // expected one.
      r->pending = 0;
      break;
    }
    // Also counted when a later marker stays pending, so that the expected number catches up with
    // it at a following restart.
    if (!searchFailed) r->expectedRst = (r->expectedRst + 1) & 7;
  }
  MLong n = scan != MNull ? scan->ncomp : dec->scanNcomp;
  for (MLong i = 0; i < n; ++i) (scan != MNull ? scan->scanComp[i] : dec->scanComp[i])->dcPred = 0;
  r->eobrun = 0;
  r->restartsLeft = r->restartInterval;
  return QJL_JPG_OK;
}
