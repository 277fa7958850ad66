// LZW decompression of GIF image data (see gif_lzw.h). The string of a code
// is written backwards straight into the row when it fits there (its length
// is kept per code); otherwise it goes through the character stack, which
// also carries a string that crosses the end of the rows asked for.
#include "codecs/gif/gif_lzw.h"

#include "qmmem.h"

namespace qm {
namespace gif {

namespace {

void ResetCodes(Dictionary *d, CodeReader *r) {
  r->codeSize = d->minCodeSize + 1;
  r->codeMask = (MWord)((1u << r->codeSize) - 1);
  d->limit = (MWord)(1u << r->codeSize);
  d->nextFree = d->firstFree;
  d->previousCode = kNoCode;
}

// Writes pixels one at a time, following the sink's rows.
struct RowCursor {
  const RowSink &sink;
  MByte *out;
  MLong row;
  MLong col;
  bool Full() const { return row >= sink.rows; }
  void Put(MByte v) {
    if (col < sink.keep) out[col] = v;
    if (++col == sink.width) NextRow();
  }
  void NextRow() {
    col = 0;
    ++row;
    out += sink.stride;
  }
  void FillZero() {
    while (!Full()) {
      if (col < sink.keep) MMemSet(out + col, 0, (MDWord)(sink.keep - col));
      NextRow();
    }
  }
};

}  // namespace

MBool InitDeComp(Container *c, Dictionary *d) {
  if (!SeekToOffset(c, c->dataOffset)) return MFalse;
  if (c->valid - c->index < 2) return MFalse;
  MByte m = c->window[c->index];
  MByte firstSize = c->window[c->index + 1];
  if (m < 1 || m > 8 || firstSize == 0) return MFalse;
  c->index += 2;
  MMemSet(d, 0, sizeof(Dictionary));
  d->minCodeSize = m;
  d->clearCode = (MWord)(1u << m);
  d->firstFree = (MWord)(d->clearCode + 2);
  for (MLong i = 0; i < d->clearCode; ++i) {
    d->prefix[i] = kNoCode;
    d->suffix[i] = (MByte)i;
    d->length[i] = 1;
  }
  CodeReader *r = &c->reader;
  MMemSet(r, 0, sizeof(CodeReader));
  r->endCode = (MWord)(d->clearCode + 1);
  r->subLeft = firstSize;
  ResetCodes(d, r);
  c->phase = kDataStarted;
  return MTrue;
}

MLong ReadGIFCode(Container *c, CodeReader *r) {
  while (r->bitCount < r->codeSize) {
    if (r->subLeft == 0) {
      if (r->terminatorSeen) return r->endCode;
      ApplyRefillRule(c);
      if (c->index >= c->valid) return -1;
      MByte size = c->window[c->index++];
      if (size == 0) {
        r->terminatorSeen = MTrue;
        return r->endCode;
      }
      r->subLeft = size;
    }
    if (c->index >= c->valid) return -1;
    r->bitBuf |= (MDWord)c->window[c->index++] << r->bitCount;
    r->bitCount += 8;
    --r->subLeft;
  }
  MLong code = (MLong)(r->bitBuf & r->codeMask);
  r->bitBuf >>= r->codeSize;
  r->bitCount -= r->codeSize;
  return code;
}

MRESULT DeCompGIF(Container *c, const RowSink &sink, Dictionary *d) {
  CodeReader *r = &c->reader;
  RowCursor cur{sink, sink.destination, 0, 0};
  while (d->pending > 0 && !cur.Full()) cur.Put(d->stack[--d->pending]);
  if (r->ended) cur.FillZero();
  const MLong clear = d->clearCode;
  while (!cur.Full()) {
    MLong code = ReadGIFCode(c, r);
    if (code < 0) return QM_ERR_FAILED;
    if (code == r->endCode) {
      r->ended = MTrue;
      cur.FillZero();
      break;
    }
    if (code == clear) {
      ResetCodes(d, r);
      continue;
    }
    MLong prev = d->previousCode;
    MLong head;           // the code whose chain is written
    MLong tail = -1;      // a character after that chain (the code equal to the next free code)
    if (prev == kNoCode) {
      if (code >= clear) return QM_ERR_FAILED;
      head = code;
    } else if (code < d->nextFree) {
      head = code;
    } else if (code == d->nextFree && d->nextFree < kMaxCodes) {
      head = prev;
      tail = d->firstChar;
    } else {
      return QM_ERR_FAILED;
    }
    MLong len = d->length[head] + (tail >= 0 ? 1 : 0);
    MByte first;
    if (cur.col + len <= sink.keep) {
      // The whole string lands in the stored part of this row.
      MByte *p = cur.out + cur.col + len - 1;
      if (tail >= 0) *p-- = (MByte)tail;
      MLong k = head;
      while (k >= clear) {
        *p-- = d->suffix[k];
        k = d->prefix[k];
      }
      *p = (MByte)k;
      first = (MByte)k;
      cur.col += len;
      if (cur.col == sink.width) cur.NextRow();
    } else {
      MLong n = 0;
      if (tail >= 0) d->stack[n++] = (MByte)tail;
      MLong k = head;
      while (k >= clear) {
        d->stack[n++] = d->suffix[k];
        k = d->prefix[k];
      }
      d->stack[n++] = (MByte)k;
      first = (MByte)k;
      while (n > 0 && !cur.Full()) cur.Put(d->stack[--n]);
      d->pending = n;
    }
    // A full table stays frozen until a clear code comes.
    if (prev != kNoCode && d->nextFree < kMaxCodes) {
      MLong slot = d->nextFree;
      d->prefix[slot] = (MWord)prev;
      d->suffix[slot] = first;
      d->length[slot] = (MWord)(d->length[prev] + 1);
      ++d->nextFree;
      if (d->nextFree == d->limit && r->codeSize < 12) {
        ++r->codeSize;
        r->codeMask = (MWord)((1u << r->codeSize) - 1);
        d->limit = (MWord)(d->limit << 1);
      }
    }
    d->previousCode = (MWord)code;
    d->firstChar = first;
  }
  return QM_OK;
}

}  // namespace gif
}  // namespace qm
