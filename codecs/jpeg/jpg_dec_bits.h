// jpg_dec_bits.h - bit access of the block decoders. A block's bits are
// gathered in a register-wide accumulator: the sequential decoder takes plain
// data bytes a word at a time while no 0xFF is among them; 0xFF bytes
// (stuffing, markers) and refills take the slow path, only when bits are
// needed. A marker stops fetching: it becomes
// the reader's pending marker and zero bits stand in for the data, so that a
// code that ends before the marker still decodes, while a code that needs
// bits past it cuts the block short. Every fetch stays inside the buffer: a
// block that runs past the look-ahead zone refills in the middle.
#ifndef QM_CODECS_JPEG_JPG_DEC_BITS_H
#define QM_CODECS_JPEG_JPG_DEC_BITS_H

#include <stdint.h>
#include <string.h>

#include "codecs/jpeg/jpg_dec.h"

namespace jpgbits {

// The accumulator is as wide as a pointer: 64 bits on 64-bit targets, 32 on
// 32-bit ARM, where a 64-bit shift costs several instructions.
#if UINTPTR_MAX > 0xFFFFFFFFu
using Acc = uint64_t;
#else
using Acc = uint32_t;
#endif
constexpr int kAccBits = 8 * static_cast<int>(sizeof(Acc));

struct Bits {
  JpgBitReader *r;
  Acc acc;       // the low n bits are unread
  int n;
  int pad;        // zero bits standing in after a marker (the low ones of n)
  MByte *next;    // next byte to fetch
  MByte *limit;   // end of the bytes the fast path may take (the marker once met)
  MByte *markerAt;
  bool marker;
  bool dry;       // the data ran out past the appended EOI
  bool cut;       // a code needed bits past a marker or past the data
};

// Refills with the block in flight; pointers into the buffer move with it.
inline bool RefillInBlock(Bits &b) {
  JpgBitReader *r = b.r;
  if (r->ended) return false;
  r->ptr = b.next;
  if (r->ptr < r->accEnd) return true;
  if (JpgHufRead(r) != QJL_JPG_OK) return false;
  b.next = r->ptr;
  b.limit = r->loadEnd;
  return true;
}

// True when p and the byte after it are loaded (refilling when needed).
inline bool HaveTwo(Bits &b, MByte *&p) {
  while (p + 1 >= b.r->loadEnd) {
    MLong before = static_cast<MLong>(p - b.next);
    if (!RefillInBlock(b)) return p + 1 < b.r->loadEnd;
    p = b.next + before;
  }
  return true;
}

inline void Begin(Bits &b, JpgBitReader *r) {
  b.r = r;
  b.acc = 0;
  b.n = 0;
  b.pad = 0;
  b.marker = false;
  b.dry = false;
  b.cut = false;
  b.limit = r->loadEnd;
  b.markerAt = MNull;
  MByte *p = r->ptr;
  if (r->bits >= 8) {
    b.next = p;
    return;
  }
  // The partly read byte; the next one follows it (after its stuffed 0x00
  // when it is a data 0xFF, whose 0x00 is always loaded with it).
  b.acc = *p & ((1u << r->bits) - 1);
  b.n = r->bits;
  b.next = p + 1;
  if (*p == 0xFF && p + 1 < r->loadEnd && p[1] == 0x00) b.next = p + 2;
}

// Every block decoder starts here: with a marker pending the block is left
// as it is (and counts as cut); true when there is data to decode.
inline bool Start(Bits &b, JpgBitReader *r) {
  r->cut = MFalse;
  if (r->pending != 0) {
    r->cut = MTrue;
    return false;
  }
  Begin(b, r);
  return true;
}

// The slow path of a fetch: refills, 0xFF bytes, markers and the data's end.
__attribute__((noinline)) inline void FetchSlow(Bits &b) {
  if (!b.marker && !b.dry) {
    for (;;) {
      MByte *p = b.next;
      if (p >= b.r->loadEnd) {
        if (!RefillInBlock(b) || b.next >= b.r->loadEnd) {
          b.dry = true;
          break;
        }
        continue;
      }
      if (*p != 0xFF) {
        b.next = p + 1;
        b.acc = b.acc << 8 | *p;
        b.n += 8;
        return;
      }
      if (!HaveTwo(b, p)) {
        b.dry = true;
        break;
      }
      MByte c = p[1];
      if (c == 0x00) {
        b.next = p + 2;
        b.acc = b.acc << 8 | 0xFF;
        b.n += 8;
        return;
      }
      if (c == 0xFF) {  // a fill byte before a marker
        b.next = p + 1;
        continue;
      }
      b.r->pending = c;
      b.r->markerPos = 8 * (b.r->bufOffset + (p - b.r->buf));
      b.markerAt = p;
      b.next = p + 2;
      b.limit = p;
      b.marker = true;
      break;
    }
  }
  b.acc <<= 8;
  b.n += 8;
  b.pad += 8;
}

// The bytes of w in stream order, first byte highest.
inline uint64_t BigEndian(uint64_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap64(w);
#else
  return w;
#endif
}
inline uint32_t BigEndian(uint32_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap32(w);
#else
  return w;
#endif
}

// Appends bytes until k bits are there (k at most 16), two plain bytes at a
// time where it can: no more than needed, since the block decoders that
// finish after every block (progressive scans take a few bits a block) walk
// back over every byte fetched and not used.
__attribute__((always_inline)) inline void Fill(Bits &b, int k) {
  while (b.n < k) {
    MByte *p = b.next;
    if (p + 2 <= b.limit && b.n <= kAccBits - 16 && p[0] != 0xFF && p[1] != 0xFF) {
      b.next = p + 2;
      b.acc = b.acc << 16 | static_cast<Acc>(p[0]) << 8 | p[1];
      b.n += 16;
    } else if (p < b.limit && *p != 0xFF) {
      b.next = p + 1;
      b.acc = b.acc << 8 | *p;
      b.n += 8;
    } else {
      FetchSlow(b);
    }
  }
}

__attribute__((always_inline)) inline MLong Peek(Bits &b, int k) {
  Fill(b, k);
  return static_cast<MLong>((b.acc >> (b.n - k)) & ((static_cast<Acc>(1) << k) - 1));
}

// Consumes k bits; false (the block is cut) when they reach past the data.
__attribute__((always_inline)) inline bool Skip(Bits &b, int k) {
  b.n -= k;  // the bits above n are stale; Peek masks them off
  if (b.n < b.pad) {
    b.cut = true;
    return false;
  }
  return true;
}

__attribute__((always_inline)) inline bool Get(Bits &b, int k, MLong *v) {
  if (k == 0) {
    *v = 0;
    return true;
  }
  *v = Peek(b, k);
  return Skip(b, k);
}

// A Huffman symbol; a bit pattern that starts no code reads as 0 and
// consumes nothing. False when the block is cut.
__attribute__((always_inline)) inline bool Decode(Bits &b, const uint32_t *table, MLong *sym) {
  uint32_t e = table[Peek(b, 8)];
  if (e == 0) {
    *sym = 0;
    return true;
  }
  uint32_t value = e >> 6;
  if (value < 256) {
    *sym = static_cast<MLong>(value);
    return Skip(b, static_cast<int>(e & 63));
  }
  if (!Skip(b, 8)) return false;
  uint32_t e2 = table[value + static_cast<uint32_t>(Peek(b, static_cast<int>(e & 63)))];
  *sym = static_cast<MLong>(e2 >> 6);
  return e2 == 0 ? true : Skip(b, static_cast<int>(e2 & 63));
}

// v + 1 - 2^s when the top bit of the s-bit value v is 0.
inline int32_t Extend(MLong v, int s) {
  return s == 0 ? 0 : (v < (1L << (s - 1)) ? static_cast<int32_t>(v + 1 - (1L << s)) : static_cast<int32_t>(v));
}

// Hands the unread bits back to the reader: past a marker the reader stands
// after it; otherwise at the byte holding the first unread bit, found by
// walking back over the unread data bytes (a data 0xFF is always followed by
// its stuffed 0x00, so the walk is unambiguous; it stays inside the buffer,
// since a refill in a block keeps the 128 bytes before the fetch point).
inline MRESULT Finish(Bits &b) {
  JpgBitReader *r = b.r;
  r->cut = b.cut || b.dry;
  const int u = b.n - b.pad;
  if (b.marker && (b.cut || u <= 0)) {
    r->ptr = b.next;  // past the marker, which stays pending
    r->bits = 8;
  } else {
    // Data bits are left before a marker met by the look-ahead: the marker
    // is found again once they are read.
    if (b.marker) r->pending = 0;
    MByte *q = b.marker ? b.markerAt : b.next;
    if (u <= 0) {
      r->ptr = q;
      r->bits = 8;
    } else {
      const int bytes = (u + 7) / 8;
      for (int i = 0; i < bytes; ++i)
        q -= (q - 2 >= r->buf && q[-1] == 0x00 && q[-2] == 0xFF) ? 2 : 1;
      r->ptr = q;
      r->bits = u - 8 * (bytes - 1);
    }
  }
  if (b.dry) return QJL_JPG_ERR_ENTROPY;
  return JpgRefillAfterBlock(r);
}

// The sequential block decoder on bits already begun: the caller starts and
// finishes (jpg_dec_block.cpp).
void DecodeSequentialBlock(Bits &b, int16_t *block, JpgComponent *comp);

}  // namespace jpgbits

#endif
