/*
 * qjljpeg.h - the JPEG codec: a baseline encoder and a baseline, extended and
 * progressive decoder that work on caller planes and a byte stream.
 *
 * Both halves share the result codes, the stream contract (a caller callback
 * or the platform streams), the memory contract (a caller allocator or the
 * platform heap; every block the codec uses is 16-byte aligned) and the
 * version query.
 */
#ifndef QJLJPEG_H
#define QJLJPEG_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

/* ---------------------------------------------------------------------------
 * Result codes (0 = success). The codec returns only these.
 * ------------------------------------------------------------------------- */
#define QJL_JPG_OK 0
#define QJL_JPG_ERR_ARG 0x8001         /* bad argument, property size or value */
#define QJL_JPG_ERR_MEMORY 0x8002      /* an allocation failed */
#define QJL_JPG_ERR_ENTROPY 0x8004     /* entropy data out of range or run out */
#define QJL_JPG_ERR_UNSUPPORTED 0x8008 /* a coding process, layout or request not handled */
#define QJL_JPG_ERR_STREAM 0x8010      /* stream or bitstream failure, bad marker or segment */
#define QJL_JPG_ERR_SHORT_WRITE 0x8020 /* a stream write took fewer bytes than given */
#define QJL_JPG_ERR_STOPPED 0x8FFF     /* the progress callback answered non-zero */

/* ---------------------------------------------------------------------------
 * Stream contract. With a callback every stream access goes through it; with
 * none the stream handle is a platform stream (HMSTREAM).
 * ------------------------------------------------------------------------- */
#define QJL_JPG_STREAM_READ 0  /* args: JpgStreamIoArgs; result: bytes read */
#define QJL_JPG_STREAM_WRITE 1 /* args: JpgStreamIoArgs; result: bytes written */
#define QJL_JPG_STREAM_FLUSH 2 /* args: null; result not examined */
#define QJL_JPG_STREAM_SEEK 3  /* args: JpgStreamSeekArgs; result 0 on success */
#define QJL_JPG_STREAM_TELL 4  /* args: null; result: position from the start */

/* Seek origins of JpgStreamSeekArgs. */
#define QJL_JPG_SEEK_BEGIN 0
#define QJL_JPG_SEEK_END 1
#define QJL_JPG_SEEK_CUR 2

typedef struct {
  MVoid *pBuffer; /* destination (read) or source (write) */
  MLong lCount;   /* bytes asked for */
} JpgStreamIoArgs;

typedef struct {
  MLong lOrigin; /* 0 start, 1 end, 2 current position */
  MLong lOffset;
} JpgStreamSeekArgs;

/* The codec passes its stream handle unchanged and, for read, write and seek,
 * a pointer to one of the argument blocks above. */
typedef MLong (*JpgStreamFn)(MLong op, MVoid *stream, MVoid *args);

/* Memory contract: the caller's allocator and release function, both given
 * the caller's user value. An allocator that fails is not an error: the
 * platform heap is tried next. */
typedef MVoid *(*JpgMemAllocFn)(MDWord size, MVoid *user);
typedef MVoid (*JpgMemFreeFn)(MVoid *block, MVoid *user);

/* Progress callback of both halves: percent done; non-zero stops (0x8FFF). */
typedef MLong (*JpgProgressFn)(MLong percent, MVoid *user);
typedef struct {
  JpgProgressFn fnProgress; /* null = none */
  MVoid *pUser;
} JpgProgressParams;

/* Writes 3, 5 and 0. With a date buffer of 9 bytes or more it also copies
 * "12022008" with its terminating zero; a shorter buffer gives 0x8001 after
 * the three numbers are written; a null buffer gives the numbers only. */
QM_API MRESULT qjlJpgGetVersionInfo(MDWord *major, MDWord *minor, MDWord *build, MChar *date,
                                    MDWord dateSize);

/* ---------------------------------------------------------------------------
 * Decoder
 *
 * Decodes sequential Huffman-coded frames (SOF0, SOF1; 8-bit samples) and
 * progressive ones (SOF2) with one to three components into one plane per
 * component in the image's own sampling (no colour conversion, no chroma
 * upsampling), at 1/1, 1/2, 1/4 or 1/8 of the size.
 *
 * Calling order: create; properties (scale, progress callback); then bands
 * from the top with qjlJpgDecoderScanlines or any number of
 * qjlJpgDecoderReadMCUs requests; destroy.
 *
 * How much of each plane a call writes:
 * - qjlJpgDecoderScanlines writes component c's samples inside its area only:
 *   floor(width * Hc / H) >> s samples per row (at least 1) and, for each of
 *   the ceil(count / (8 * V)) MCU rows the band decodes, (8 * Vc) >> s rows,
 *   the image's last rows clipped to floor(height * Vc / V) >> s. Bands other
 *   than the last should hold whole MCU rows (8 * V lines).
 * - qjlJpgDecoderReadMCUs kind 2 writes whole MCUs: MCU k of a row starts
 *   (k * Hc * 8) >> s samples to the right of the plane pointer and is
 *   (Hc * 8) >> s samples wide and (Vc * 8) >> s rows high; a run that wraps
 *   continues (Vc * 8) >> s rows further down at column 0. MCUs of the image's
 *   last column or row are clipped to the image except where the run does not
 *   start there (see below).
 * - qjlJpgDecoderReadMCUs kind 1 writes plane 0 only: per MCU, blocks-per-MCU
 *   times 64 signed 16-bit quantised coefficients (row-major blocks, in the
 *   MCU's block order); MCU k of a row starts at k times that; the next MCU
 *   row of the run starts 2 * pitch 0 bytes further on.
 * ------------------------------------------------------------------------- */
typedef MVoid *QJLJPGDEC;

typedef struct {
  MHandle hStream;       /* the JPEG, read from its current position */
  MLong lIndexInterval;  /* 0 none, else MCUs per random-access index entry;
                            0 is written back for a progressive image */
  MDWord dwBufSize;      /* input buffer in bytes; 0 = 4096, below 512 = 512 */
  MDWord dwReserved1;    /* not read */
  MDWord dwReserved2;    /* kept, not used */
  MVoid *pMemUser;       /* user value of the memory callbacks */
  JpgMemAllocFn fnMemAlloc; /* may be null: platform heap */
  JpgMemFreeFn fnMemFree;   /* may be null */
  JpgStreamFn fnStream;     /* may be null: hStream is a platform stream */
} JpgDecCreateParams;

/* Request kinds of JpgMCUReadParams. */
#define QJL_JPG_MCU_POSITION 0 /* advance to the MCU; the handle goes to pTarget */
#define QJL_JPG_MCU_COEF 1     /* quantised coefficients */
#define QJL_JPG_MCU_PIXELS 2   /* samples */

typedef struct {
  MByte byKind;   /* 0, 1 or 2 */
  MLong lCount;   /* MCUs to deliver in raster order (a run may wrap rows);
                     counted down in place: -1 after a sequential image, 0
                     after a progressive one and after kind 0 */
  MLong dwMCUX;   /* MCU column of the first MCU */
  MLong dwMCUY;   /* MCU row of the first MCU */
  MVoid *pTarget; /* kinds 1, 2: JpgMCUTarget*; kind 0: receives the handle */
} JpgMCUReadParams;

typedef struct {
  MByte **ppPlanes; /* one plane per component */
  MLong *plPitches; /* bytes (kind 2) or 16-bit units (kind 1, plane 0) */
} JpgMCUTarget;

/* Properties: id, value buffer, its size in bytes (must match where given). */
#define QJL_JPGDEC_PROP_SIZE 0x1001        /* get: width, height (MLong[2]) */
#define QJL_JPGDEC_PROP_PRECISION 0x1002   /* get: 8 (MLong) */
#define QJL_JPGDEC_PROP_SCALE 0x1003       /* get/set: 1, 2, 4 or 8 (MLong) */
#define QJL_JPGDEC_PROP_COMPONENTS 0x1004  /* get: 1 to 3 (MLong) */
#define QJL_JPGDEC_PROP_PROGRESS 0x1005    /* set: JpgProgressParams (8 bytes on
                                              32-bit targets, sizeof otherwise) */
#define QJL_JPGDEC_PROP_SCALED_SIZE 0x1006 /* get: width >> s, height >> s, each >= 1 */
#define QJL_JPGDEC_PROP_MCU_COUNT 0x1007   /* get: MCUs per row, MCU rows */
#define QJL_JPGDEC_PROP_MCU_SIZE 0x1008    /* get: 8 * H, 8 * V pixels */
#define QJL_JPGDEC_PROP_MCU_BLOCKS 0x1009  /* get: blocks in one MCU (MLong) */
#define QJL_JPGDEC_PROP_COLOR_TYPE 0x100A  /* get: colour type 0 to 5 (MByte) */
#define QJL_JPGDEC_PROP_SAMPLING 0x100B    /* get: H, V (MLong[2]) */
#define QJL_JPGDEC_PROP_BUILD_INDEX 0x100D /* get: builds the whole index */
#define QJL_JPGDEC_PROP_PROCESS 0x100E     /* get: 0 sequential, 1 progressive,
                                              2 sequential in several scans (MByte) */
#define QJL_JPGDEC_PROP_RGB 0x100F         /* get: 1 for components R, G, B (MByte) */

/* Colour types (property 0x100A). */
#define QJL_JPG_COLOR_420 0  /* planes 0, 1, 2; chroma half width and height */
#define QJL_JPG_COLOR_422H 1 /* chroma half width */
#define QJL_JPG_COLOR_422V 2 /* chroma half height */
#define QJL_JPG_COLOR_444 3  /* three full planes */
#define QJL_JPG_COLOR_GREY 4 /* plane 0 only */
#define QJL_JPG_COLOR_OTHER 5 /* a factor above 2: each plane in its own sampling */

/* Parses the header at once (through every scan of a progressive image).
 * 0x8001 for a null argument; on failure *phDecoder stays null. */
QM_API MRESULT qjlJpgDecoderCreate(QJLJPGDEC *phDecoder, JpgDecCreateParams *pParams);
QM_API MRESULT qjlJpgDecoderDestroy(QJLJPGDEC hDecoder);
QM_API MRESULT qjlJpgDecoderGetProp(QJLJPGDEC hDecoder, MDWord id, MVoid *value, MLong size);
QM_API MRESULT qjlJpgDecoderSetProp(QJLJPGDEC hDecoder, MDWord id, MVoid *value, MDWord size);
/* Decodes the next band from the top (the decoder keeps its own current line;
 * startLine is not used). *plLines is cut to the rows left and written back. */
QM_API MRESULT qjlJpgDecoderScanlines(QJLJPGDEC hDecoder, MByte *planes[3], MLong pitches[3],
                                      MLong startLine, MLong *plLines);
/* Decodes a further image from another stream with the same handle. */
QM_API MRESULT qjlJpgDecoderDefaultScanlines(QJLJPGDEC hDecoder, MByte *planes[3],
                                             MLong pitches[3], MLong startLine, MLong *plLines,
                                             MHandle hStream);
QM_API MRESULT qjlJpgDecoderReadMCUs(QJLJPGDEC hDecoder, JpgMCUReadParams *pRequest);

/* ---------------------------------------------------------------------------
 * Encoder
 *
 * Writes a baseline JPEG (JFIF APP0, or the caller's data block after SOI)
 * from caller planes, band by band: create; properties; bands from the top
 * with qjlJpgEncoderScanlines; destroy, which writes the end-of-image marker.
 * Every band except the last holds whole MCU rows (16 lines for 4:2:0 and
 * 4:2:2 vertical, 8 otherwise); a band after one that did not is refused.
 * ------------------------------------------------------------------------- */
typedef MVoid *QJLJPGENC;

/* Input layouts (byLayout). Steps are bytes between samples of Y, Cb, Cr. */
#define QJL_JPGENC_GREY 0          /* plane 0 */
#define QJL_JPGENC_YUV420 1        /* planes Y, Cb, Cr; chroma rows half the lines */
#define QJL_JPGENC_YUV422H 2       /* planes Y, Cb, Cr */
#define QJL_JPGENC_YUV422V 3       /* planes Y, Cb, Cr; chroma rows half the lines */
#define QJL_JPGENC_YUV444 4        /* planes Y, Cb, Cr */
#define QJL_JPGENC_RGB_PLANES 5    /* planes R, G, B at pitch 0 */
#define QJL_JPGENC_COEFFICIENTS 6  /* plane 0: 16-bit quantised blocks, row-major */
#define QJL_JPGENC_YUYV 7          /* Y0 Cb Y1 Cr */
#define QJL_JPGENC_UYVY 8          /* Cb Y0 Cr Y1 */
#define QJL_JPGENC_YVYU 9          /* Y0 Cr Y1 Cb */
#define QJL_JPGENC_VYUY 10         /* Cr Y0 Cb Y1 */
#define QJL_JPGENC_YC_CB_CR 11     /* Y at byte 0; Cb on even lines, Cr on odd ones */
#define QJL_JPGENC_YC_CR_CB 12     /* as 11 with Cr first */
#define QJL_JPGENC_CY_CB_CR 13     /* Y at byte 1; chroma at byte 0 */
#define QJL_JPGENC_CY_CR_CB 14     /* as 13 with Cr first */
#define QJL_JPGENC_YUV444_PACKED 15 /* Y Cb Cr */
#define QJL_JPGENC_RGB 16          /* R G B */
#define QJL_JPGENC_NV12 21         /* plane 0 Y; planes 1, 2 the first Cb and Cr of one plane */
#define QJL_JPGENC_NV21 22

typedef struct {
  MHandle hStream;     /* where the JPEG goes */
  MLong lWidth;        /* 1 to 65535 */
  MLong lHeight;       /* 0 or less: grows with the rows given, written at destroy */
  MDWord dwBufSize;    /* output buffer; 0 = 4096 */
  MByte byLayout;      /* input layout, above */
  MByte byColorMode;   /* 0 4:2:0, 1 4:2:2 horizontal, 2 4:2:2 vertical, 3 4:4:4, 4 grey;
                          the planar YCbCr layouts decide it themselves */
  MDWord bWriteHeader; /* non-zero: the header is written at create */
  MVoid *pMemUser;
  JpgMemAllocFn fnMemAlloc; /* may be null */
  JpgMemFreeFn fnMemFree;   /* may be null */
  JpgStreamFn fnStream;     /* may be null: hStream is a platform stream */
} JpgEncCreateParams;

/* Sources of JpgMCUWriteParams. */
#define QJL_JPGENC_SOURCE_DECODER 0 /* pSource: the decoder handle */
#define QJL_JPGENC_SOURCE_COEF 1    /* pSource: JpgMCUTarget, pitch in 16-bit units */
#define QJL_JPGENC_SOURCE_PIXELS 2  /* pSource: JpgMCUTarget */

typedef struct {
  MDWord dwSource;
  MLong lCount;   /* MCUs to write */
  MDWord dwMCUX;  /* must be the encoder's next MCU column */
  MDWord dwMCUY;  /* and row */
  MVoid *pSource;
} JpgMCUWriteParams;

/* Properties (id, data, size in bytes). */
#define QJL_JPGENC_PROP_QUALITY 0x2001     /* set/get: MLong */
#define QJL_JPGENC_PROP_DATA_BLOCK 0x2002  /* set: bytes written after SOI instead of APP0 */
#define QJL_JPGENC_PROP_PROGRESS 0x2003    /* set: JpgProgressParams (sizeof) */
#define QJL_JPGENC_PROP_THUMB_SCALE 0x2004 /* set: 0 off, 1, 2, 4, 8 */
#define QJL_JPGENC_PROP_THUMB_SIZE 0x2005  /* get: MLong[2] */
#define QJL_JPGENC_PROP_THUMB_BUFFER 0x2006 /* set: JpgMCUTarget (sizeof) in the input's layout */
#define QJL_JPGENC_PROP_SIZE 0x2007        /* set: MLong[2] width, height */
#define QJL_JPGENC_PROP_RESTART 0x2008     /* set: MCUs between restart markers (4 bytes) */
#define QJL_JPGENC_PROP_COLOR_MODE 0x2009  /* set: MByte 0 to 4 (grey and colour do not swap) */
#define QJL_JPGENC_PROP_BUF_SIZE 0x200A    /* set: output buffer size before the header */
#define QJL_JPGENC_PROP_DQT_ROTATE 0x200B  /* set: 0, 90, 180, 270 */

QM_API MRESULT qjlJpgEncoderCreate(QJLJPGENC *phEncoder, JpgEncCreateParams *pParams);
/* Re-encodes a decoder's image (lMode: Huffman tables 0 standard, 2 standard
 * DC with reduced AC, otherwise the decoder's own). */
QM_API MRESULT qjlJpgEncoderCreateFromDecoder(QJLJPGENC *phEncoder, QJLJPGDEC hDecoder, MHandle hStream,
                                              MLong lMode);
QM_API MRESULT qjlJpgEncoderSetProp(QJLJPGENC hEncoder, MDWord id, MVoid *data, MDWord size);
QM_API MRESULT qjlJpgEncoderGetProp(QJLJPGENC hEncoder, MDWord id, MVoid *data, MDWord size);
/* Codes *plLineCount rows from row *plStartLine of the planes; the header
 * goes out with the first band. */
QM_API MRESULT qjlJpgEncoderScanlines(QJLJPGENC hEncoder, MByte **ppPlanes, MLong *plPitches,
                                      MLong *plStartLine, MLong *plLineCount);
/* A whole image into hStream, trailer included. */
QM_API MRESULT qjlJpgEncoderDefaultScanlines(QJLJPGENC hEncoder, MByte **ppPlanes, MLong *plPitches,
                                             MLong *plStartLine, MLong *plLineCount, MHandle hStream);
QM_API MRESULT qjlJpgEncoderWriteMCUs(QJLJPGENC hEncoder, JpgMCUWriteParams *pParams);
/* Trailer (0 or 0x8020) and, for a height not known at the header, the size
 * rewrite (0x8010 when it fails); then releases everything. In header-at-
 * create mode no trailer: the bytes still buffered are flushed (0x8020). */
QM_API MRESULT qjlJpgEncoderDestroy(QJLJPGENC hEncoder);

QM_EXTERN_C_END

#endif /* QJLJPEG_H */
