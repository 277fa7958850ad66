/*
 * enc_record.h - the JPEG encoder's records: the Huffman writer with its
 * output buffer, the component records, the tables and the encoder record
 * that holds them all.
 */
#ifndef CODECS_JPEG_ENC_RECORD_H
#define CODECS_JPEG_ENC_RECORD_H

#include "codecs/jpeg/jpg_frame.h"
#include "codecs/jpeg/jpg_idct.h"
#include "codecs/jpeg/jpg_tables.h"
#include "qmcomdef.h"

#include <stdint.h>

/* Bytes kept beyond the output buffer's nominal size. The block coder checks
 * the free count once per block, so the reserve holds the longest block a
 * baseline coder can emit: DC 16 + 11 bits, 63 AC codes of 16 + 10 bits,
 * 210 bytes doubled by 0xFF stuffing, the pending byte, and the 7 bytes an
 * eight-byte store of the fast coders may reach past its last byte. */
enum { kJpgOutReserve = 448 };

enum { kJpgMaxBlocks = 6 };

/* Processing paths of the input layouts. */
enum { kJpgPathStream = 0, kJpgPathCoef = 1, kJpgPathYCbCr = 2, kJpgPathRGB = 3 };

typedef struct JpgHuffCode {
  MWord len; /* 0: symbol absent */
  MWord code;
} JpgHuffCode;

typedef struct JpgEncHuffTable {
  MByte bits[17]; /* bits[0] unused, bits[l] = codes of length l */
  MByte vals[256];
  MDWord built;   /* code table derived; also "DHT still to be written" */
} JpgEncHuffTable;

typedef struct JpgQuantTable {
  MWord q[64];    /* row-major */
  MDWord toWrite;
} JpgQuantTable;

typedef struct JpgHufWriter {
  MVoid *stream;
  MByte *buf;
  MDWord size;    /* nominal size, without the reserve */
  MDWord flushed; /* bytes handed to the stream so far */
  MByte *ptr;     /* byte being filled */
  MLong bits;     /* pending bits (0..7) in the high end of *ptr */
  MLong freeBytes;
  JpgHuffCode *dc[4]; /* 12 entries each */
  JpgHuffCode *ac[4]; /* 256 entries each */
  /* The same codes packed for the fast block coders, two words per symbol
   * (for a positive and a negative value; see PackCodes): DC indexed by
   * size * 2 + sign (64 entries), AC by run * 64 + size * 2 + sign (1024). */
  MDWord *dcPacked[4];
  MDWord *acPacked[4];
  MLong specEnd, specStart;
  MLong rstNum, rstInterval, rstCount;
  JpgStreamFn fnStream;
} JpgHufWriter;

typedef struct JpgEncComp {
  MByte *samples;
  MLong pitch;
  MLong width, height; /* height: that of the current band */
  MLong visWidth, visHeight; /* the sizes a decoder reads (rounded up) */
  MLong step;                /* bytes between neighbouring samples */
  MLong id, index;
  MLong h, v;
  MLong quantSel, dcSel, acSel;
  MWord *divisors;
  MLong dcPred;
  MLong lastPos; /* zig-zag position after the last non-zero coefficient */
  MLong thumbLinesDone, thumbPitch;
  MByte *thumbPtr;
  MLong thumbLineShift;
  int32_t *dequant;
  MLong thumbStep; /* bytes between thumbnail samples */
  MByte *thumbPlane;
} JpgEncComp;

struct JpgEncoder;
typedef MLong (*JpgEncMCUFn)(JpgEncoder *enc, MLong col, MLong row);
typedef MLong (*JpgEncBlockFn)(JpgHufWriter *w, const int16_t *coef, JpgEncComp *comp);
typedef MVoid (*JpgFDCTQFn)(int16_t *coef, const MByte *src, MLong step, MLong pitch,
                            const MWord *div);
typedef MVoid (*JpgFDCTQ2Fn)(int16_t *coef, const MByte *srcA, MLong pitchA, const MWord *divA,
                             const MByte *srcB, MLong pitchB, const MWord *divB);


typedef struct JpgEncoder {
  MLong width, height;
  MByte layout, colorMode, path;
  MLong maxH, maxV, compCount, blocksInMCU;
  JpgEncComp *comp[3];
  MLong blockComp[kJpgMaxBlocks];
  JpgHufWriter writer;
  MLong mcuCol, mcuRow;
  MLong fullMCUCols, fullMCURows, mcuCols, mcuRows;
  MByte *scratch;   /* 8x8 samples */
  int16_t *coef;   /* 64 coefficients */
  MLong blockX[kJpgMaxBlocks], blockY[kJpgMaxBlocks];
  JpgFDCTQFn fdct;
  JpgFDCTQ2Fn fdct2; /* two blocks at once where the CPU has such a form, else null */
  JpgEncBlockFn block;
  JpgIdctSet idct; /* thumbnail inverse DCTs by scale exponent */
  MLong dcAdjust;
  MLong thumbScale; /* exponent 0..3, -1 off */
  MBool thumbBufferSet;
  MBool thumbOn; /* the band being coded feeds the thumbnail */
  const MByte *rgb[3];
  MLong rgbPitch;
  MLong bandLines; /* lines of the band being coded */
  MLong bandRow;   /* MCU row inside that band */
  MLong quality;
  MBool headerWritten, sizeRewrite, trailerWritten;
  MDWord heightFieldPos;
  MBool bandEndedInside; /* the last band ended inside an MCU row */
  MWord *divisors[4];
  JpgQuantTable *quant[4];
  JpgEncHuffTable *dcTable[4], *acTable[4];
  int32_t *dequant[4];
  MVoid *decoder;
  MBool writeHeaderAtCreate, app0;
  MByte jfifMajor, jfifMinor;
  MWord densityUnit, xDensity, yDensity;
  const MByte *dataBlock;
  MDWord dataBlockSize;
  JpgProgressParams progress;
  MVoid *memUser;
  JpgMemAllocFn fnAlloc;
  JpgMemFreeFn fnFree;
  MVoid **slots;
  JpgStreamFn fnStream;
  MByte *rgbBlock; /* converted MCU of the RGB path */
  MByte *work;     /* coefficient block, scratch, divisor and dequantisation tables */
  int32_t thumbWork[64];
  int16_t coefPair[128]; /* the two blocks of fdct2 */
} JpgEncoder;

#endif /* CODECS_JPEG_ENC_RECORD_H */
