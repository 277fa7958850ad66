// jpg_dec.h - the JPEG decoder's records and internal routines: the bit
// reader, component and scan records, the decoder state, and the functions
// the header reader, the entropy decoders, the MCU loops and the API share.
#ifndef QM_CODECS_JPEG_JPG_DEC_H
#define QM_CODECS_JPEG_JPG_DEC_H

#include <stdint.h>

#include "codecs/jpeg/jpg_frame.h"
#include "codecs/jpeg/jpg_idct.h"
#include "qjljpeg.h"

constexpr MLong kJpgMaxBlocksPerMcu = 10;
constexpr MLong kJpgLookAhead = 128;   // bytes past S a block may run into
constexpr MLong kJpgScanBufSize = 512; // input buffer of a recorded scan's reader
constexpr MLong kJpgMaxScans = 1000;   // recorded scans of one image
// Lookup tables a stream may make one decoder keep (every DHT makes new
// ones, and recorded scans keep theirs): far above any real file's.
constexpr int64_t kJpgMaxLookupBytes = int64_t(32) << 20;
constexpr MByte kJpgEOI = 0xD9;

// Decoding states.
enum : MByte {
  kJpgStateHeader = 0,
  kJpgStateScanRead = 1,
  kJpgStateDecoding = 2,
  kJpgStateEnd = 3,
  kJpgStateMultiScan = 4,
};

// Coding processes (property 0x100E).
enum : MByte { kJpgSequential = 0, kJpgProgressive = 1, kJpgSequentialScans = 2, kJpgUnsupported = 3 };

struct JpgComponent {
  MByte *plane;
  MLong pitch;
  MLong width, height;  // floor(image size * factor / largest factor)
  MLong id, index, h, v, tq;
  MLong td, ta;
  int32_t dcPred;
  MLong last;  // zig-zag position of the last coefficient stored by the latest block
  MLong blocksAcross, blocksDown;
  MLong firstBlock;  // index of the component's first block in the frame MCU
  const int32_t *dequant;
  MLong lineShift;
};

// A Huffman lookup table: entry = length (bits 0 to 5) | value << 6; an entry
// whose value is 256 or more refers to a second-level table at that offset.
// Just before it (at entries[0], the reader's pointer being entries +
// kJpgFastEntries) sits the combined table of the sequential decoder, by the
// next kJpgFastBits bits: bits consumed (code and value bits, bits 0 to 7),
// the symbol (bits 8 to 15) and the extended value (bits 16 to 31, signed);
// 0 where the code or its value bits reach further.
constexpr int kJpgFastBits = 10;
constexpr MLong kJpgFastEntries = 1 << kJpgFastBits;
struct JpgHuffLookup {
  JpgHuffLookup *next;  // the decoder's list of tables, released at destroy
  MDWord size;
  uint32_t entries[1];
};

struct JpgHuffTable {
  MByte counts[17];  // counts[l] codes of length l, 1 to 16
  MByte symbols[256];
};

struct JpgBitReader {
  MVoid *stream;
  JpgStreamFn fnStream;
  MLong *sharedPos;  // the shared stream's position after the latest read by any reader
  MByte *buf;        // S + 128 bytes, plus room for an appended EOI
  MLong size;        // S
  int64_t bufOffset; // stream offset of buf[0], counted from basePos
  MLong basePos;     // stream position where the reader started
  MLong loaded;      // stream bytes in buf
  MByte *accEnd;     // end of the accounted part (buf + S, or the data's end)
  MByte *loadEnd;    // end of the bytes in buf (the appended EOI included)
  MBool ended;       // the stream has no more data (an EOI was appended)
  MBool overrun;     // a header read went past the appended EOI
  MBool pastData;    // a read took one of the appended EOI's bytes
  MLong pending;     // code byte of a marker met in the data, 0 for none
  int64_t markerPos; // bit position of the pending marker's 0xFF
  MByte *ptr;
  MLong bits;        // unread bits of *ptr: 8 untouched, 0 used up
  const uint32_t *dc[4];
  const uint32_t *ac[4];
  MLong keep, ss, se, ah, al;
  MLong eobrun;
  MLong afterPos;     // scan readers: stream position after their latest read
  int64_t entropyStart;  // bit position of the scan's entropy data
  MLong expectedRst, restartInterval, restartsLeft;
  MBool isScan;
  MBool cut;  // the latest block stopped at a marker or ran out of data
};

struct JpgDecoder;
typedef MRESULT (*JpgBlockFn)(JpgBitReader *reader, int16_t *block, JpgComponent *comp);
typedef MRESULT (*JpgMcuFn)(JpgDecoder *dec, MLong col, MLong row);

struct JpgBlockList {
  MLong count;
  JpgComponent *comp[kJpgMaxBlocksPerMcu];
  MLong x[kJpgMaxBlocksPerMcu], y[kJpgMaxBlocksPerMcu];  // sample offsets inside the component's share
};

struct JpgScan {
  MLong mcuX, mcuY;
  MLong mcusPerRow, mcuRows, inX, inY;
  MLong ncomp;
  JpgComponent comps[4];  // copies of the frame's records at the SOS
  JpgComponent *scanComp[4];
  JpgBlockList blocks;
  JpgBlockFn decode;
  JpgBitReader reader;
  JpgScan *next;
  MLong firstBlock;
};

struct JpgIndex {
  MLong interval;
  MLong perRow;
  MLong nextEntry;
  int64_t entries;
  uint64_t *pos;  // bit position of each run's first MCU, 0 = not yet known
  int16_t *dc;    // DC predictions of the scan components per entry
  int64_t free;
};

struct JpgDecoder {
  JpgMemContext mem;
  JpgIdctSet idct;
  MLong precision, width, height, curLine;
  MByte layout, colorType, selector;
  MLong H, V, ncomp, blocksPerMcu;
  JpgComponent comps[4];
  JpgBitReader reader;
  MLong streamPos;
  JpgIndex *index;
  MLong scanMaxV, scanMcuH;
  MLong mcusPerRow, mcuRows;  // frame
  MLong curX, curY;
  MLong scanMcusPerRow, scanMcuRows, scanInX, scanInY;
  int16_t *work;
  MByte *edge;
  int32_t *idctWork;
  int32_t dequant[4][64];
  MByte state;
  MLong scanNcomp;
  JpgComponent *scanComp[4];
  JpgBlockList blocks;  // current scan (sequential) or the frame (multi-scan)
  MBool multiScan;
  int16_t *rowBuf;
  MBool seenSOI, seenSOF, seenDQT, seenDHT;
  MLong scale;  // shift 0 to 3
  MLong scaledW, scaledH;
  MWord quant[4][64];
  JpgHuffTable dcTab[4], acTab[4];
  MLong selectable;
  JpgHuffLookup *lookups;
  int64_t lookupBytes;
  JpgScan *firstScan, *lastScan, *curScan;
  MLong scanCount;
  MByte process;
  MByte rgb;
  MLong restartInterval;
  MDWord reserved2;
  JpgProgressFn fnProgress;
  MVoid *progressUser;
  JpgStreamFn fnStream;
};

// Bit reader (jpg_bit_reader.cpp).
MRESULT JpgDecHufInit(JpgBitReader *r, MVoid *stream);
MRESULT JpgHufRead(JpgBitReader *r);
// The refill of a recorded scan's reader: the shared stream is sought back
// to where this reader last read when another reader moved it.
MRESULT JpgScanHufRead(JpgBitReader *r);
MRESULT JpgHufReset(JpgBitReader *r, int64_t bitPos);
MRESULT JpgScanHufReset(JpgBitReader *r, int64_t bitPos);
int64_t JpgBitPosition(const JpgBitReader *r);
// Header-level byte reads; past the appended EOI they give 0 and set overrun.
MLong JpgReadByte(JpgBitReader *r);
MLong JpgRead16(JpgBitReader *r);
MVoid JpgDropPartialByte(JpgBitReader *r);
// A segment read ran out of stream data.
inline bool Truncated(const JpgBitReader *r) { return r->overrun || r->pastData; }
// The refill when the remaining count is 0 or below; 0, or 0x8004 when the
// reader went past the appended EOI.
MRESULT JpgRefillAfterBlock(JpgBitReader *r);

// Markers and headers (jpg_dec_markers.cpp, jpg_dec_frame.cpp, jpg_dec_scan.cpp).
MRESULT JpgDecReadHeader(JpgDecoder *dec);
MRESULT NextMarker(JpgBitReader *r);
MRESULT JpgDecRestart(JpgDecoder *dec);
MRESULT GetSOF(JpgDecoder *dec, MBool progressive);
MRESULT JpgDecSetFrameInfo(JpgDecoder *dec);
MRESULT JpgDecSetHuffTable(JpgDecoder *dec, MLong table, MBool ac);
MRESULT JpgDecReadScanHeader(JpgDecoder *dec, MBool *stop);
MRESULT JpgDecSetScanInfo(JpgDecoder *dec);
MVoid JpgDecSetDeQuantScale(JpgDecoder *dec, MLong table);
// Lays out the blocks of comps[0..n) in MCU order; false beyond 10 blocks.
MBool JpgLayoutBlocks(JpgBlockList *list, JpgComponent **comps, MLong n, MBool interleaved);

// Block decoders (jpg_dec_block.cpp, jpg_dec_prog_block.cpp).
MRESULT JpgDecBlock_ARMV5(JpgBitReader *r, int16_t *block, JpgComponent *comp);
MRESULT JpgDecBlockDCFirst(JpgBitReader *r, int16_t *block, JpgComponent *comp);
MRESULT JpgDecBlockDCRefine(JpgBitReader *r, int16_t *block, JpgComponent *comp);
MRESULT JpgDecBlockACFirst(JpgBitReader *r, int16_t *block, JpgComponent *comp);
MRESULT JpgDecBlockACRefine(JpgBitReader *r, int16_t *block, JpgComponent *comp);

// MCU routines and loops (jpg_dec_mcu.cpp, jpg_dec_image.cpp).
MRESULT JpgDecYCbCrMCU(JpgDecoder *dec, MLong col, MLong row);
MRESULT JpgDecYCbCrLastMCU(JpgDecoder *dec, MLong col, MLong row);
MRESULT JpgDecStreamMCU(JpgDecoder *dec, MLong col, MLong row);
MRESULT JpgDecCoefMCU(JpgDecoder *dec, MLong col, MLong row);
MRESULT JpgDecRGBMCU(JpgDecoder *dec, MLong col, MLong row);
MVoid JpgDecStuff(MByte *dst, MLong step, MLong pitch, MLong scale);
MRESULT JpgDecImage(JpgDecoder *dec, MLong width, MLong lineCount, MLong curLine);
MRESULT JpgDecStreamLayer(JpgDecoder *dec, JpgMCUReadParams *req);
MRESULT JpgDecDataLayer(JpgDecoder *dec, JpgMCUReadParams *req);
MRESULT JpgDecSeekMcu(JpgDecoder *dec, MLong x, MLong y);
MVoid JpgDecIdxUpdate(JpgDecoder *dec);
MRESULT JpgDecRunMcu(JpgDecoder *dec, MLong selector, MLong col, MLong row);
// Writes one decoded block with the edge clipping of the last MCU column and
// row: the block at sample offset (x, y) of component comp.
MVoid JpgDecOutputBlock(JpgDecoder *dec, JpgComponent *comp, int16_t *coef, MLong last, MLong x,
                        MLong y, MBool grey, MBool clip);

// Multi-scan images (jpg_dec_prog.cpp).
MRESULT JpgDecRecordScan(JpgDecoder *dec);
// Sets up a recorded scan's reader at the main reader's position (the
// scan's entropy data) with the tables and restart state in force.
MRESULT JpgScanHufInit(JpgBitReader *r, JpgDecoder *dec);
MRESULT JpgDecMultiScanReady(JpgDecoder *dec);
MRESULT JpgDecPCoefMCU(JpgDecoder *dec, MLong i, MLong r);
MRESULT JpgDecPOutYCbCr(JpgDecoder *dec, MLong col, MLong row);
MRESULT JpgDecPOutCoef(JpgDecoder *dec, MLong col, MLong row);
MRESULT JpgDecPDataLayer(JpgDecoder *dec, JpgMCUReadParams *req);
MRESULT JpgDecPImage(JpgDecoder *dec, MLong lineCount, MLong curLine);
MVoid JpgDecReleaseScans(JpgDecoder *dec);

#endif
