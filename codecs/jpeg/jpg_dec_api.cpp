// The decoder's public entry points: create and destroy, bands from the top,
// a further image on another stream, and MCU requests.
#include <string.h>

#include "codecs/jpeg/jpg_dec.h"
#include "codecs/jpeg/jpg_tables.h"
#include "platform/cpu_features.h"

// Runs last in JpgDecInit, once the header is accepted and the tables are ready; its result
// becomes the result of creation.
MRESULT JpgDecApplyKnownFileRule(JpgDecoder *dec);

namespace {

constexpr int64_t kIndexBytesLimit = 16 << 20;  // the interval grows until the index fits
constexpr MDWord kMaxBufSize = 1 << 24;

// The memory context is copied out first, because the decoder that holds it is freed before the
// slots are destroyed. The slots go last, after every block has been freed.
MVoid Release(JpgDecoder *dec) {
  const JpgMemContext mem = dec->mem;
  for (JpgHuffLookup *t = dec->lookups; t != MNull;) {
    // The link is read before its node is freed.
    JpgHuffLookup *next = t->next;
    mem.Free(t);
    t = next;
  }
  JpgDecReleaseScans(dec);
  if (dec->index != MNull) {
    mem.Free(dec->index->pos);
    mem.Free(dec->index->dc);
    mem.Free(dec->index);
  }
  mem.Free(dec->rowBuf);
  mem.Free(dec->reader.buf);
  mem.Free(dec->work);
  mem.Free(dec);
  JpgMemSlotsDestroy(mem.slots);
}

// Sizes the table of restart points for MCU requests. Each entry takes 8 bytes of position and 2
// bytes of DC per scan component, so 14 bytes for three components.
MRESULT CreateIndex(JpgDecoder *dec, JpgDecCreateParams *params) {
  MLong interval = params->lIndexInterval;
  int64_t perRow, entries;
  for (;;) {
    // Rounds up so that a short tail of a row still has its entry: 100 MCUs at an interval of 8
    // give 107 / 8 = 13.
    perRow = (dec->scanMcusPerRow + static_cast<int64_t>(interval) - 1) / interval;
    entries = perRow * dec->scanMcuRows;
    if (entries * (8 + 2 * dec->scanNcomp) <= kIndexBytesLimit) break;
    // Doubling stops short of 32-bit overflow. Once the interval covers a whole row, perRow stays
    // at 1, so the size is down to one entry per MCU row.
    interval = interval > 0x3FFFFFFF ? 0x7FFFFFFF : interval * 2;
  }
  // The caller learns the interval really used, which may be larger than the one asked for.
  params->lIndexInterval = interval;
  JpgIndex *idx = static_cast<JpgIndex *>(dec->mem.Calloc(sizeof(JpgIndex)));
  if (idx == MNull) return QJL_JPG_ERR_MEMORY;
  // Attached before its arrays are allocated, so that Release finds it when one of them fails.
  dec->index = idx;
  idx->interval = interval;
  idx->perRow = static_cast<MLong>(perRow);
  idx->entries = entries;
  idx->free = entries;
  // The loop above has bounded the total to 16 MiB, so narrowing these byte counts loses nothing.
  idx->pos = static_cast<uint64_t *>(dec->mem.Calloc(static_cast<MDWord>(entries * 8)));
  idx->dc = static_cast<int16_t *>(dec->mem.Calloc(static_cast<MDWord>(entries * 2 * dec->scanNcomp)));
  return idx->pos == MNull || idx->dc == MNull ? QJL_JPG_ERR_MEMORY : QJL_JPG_OK;
}

// Frees nothing on failure: whatever was allocated already hangs on the decoder, and the caller
// hands that to Release.
MRESULT JpgDecInit(JpgDecoder *dec, JpgDecCreateParams *params) {
  MDWord size = params->dwBufSize == 0 ? 4096 : params->dwBufSize;
  if (size < 512) size = 512;  // the refill works on S - 128
  if (size > kMaxBufSize) size = kMaxBufSize;
  JpgBitReader *r = &dec->reader;
  r->size = static_cast<MLong>(size);
  r->buf = static_cast<MByte *>(dec->mem.Alloc(size + kJpgLookAhead + 2));
  // One allocation serves three work areas: 128 bytes for 64 coefficients, 64 edge bytes and 256
  // bytes for 64 32-bit IDCT values.
  dec->work = static_cast<int16_t *>(dec->mem.Calloc(128 + 64 + 256));
  if (r->buf == MNull || dec->work == MNull) return QJL_JPG_ERR_MEMORY;
  // The cast comes before the addition, so the offset is in bytes. The IDCT area then begins at
  // byte 192, a multiple of 4 as its 32-bit values need.
  dec->edge = reinterpret_cast<MByte *>(dec->work) + 128;
  dec->idctWork = reinterpret_cast<int32_t *>(dec->edge + 64);
  r->fnStream = params->fnStream;
  r->sharedPos = &dec->streamPos;
  JpgDecHufInit(r, params->hStream);

  MRESULT res = JpgDecReadHeader(dec);
  if (res != QJL_JPG_OK) return res;
  // A header that reads without error can still lack a marker that decoding depends on.
  if (!dec->seenSOI || !dec->seenSOF || !dec->seenDQT || !dec->seenDHT) return QJL_JPG_ERR_STREAM;
  // Streams of several scans get no index; the interval is set to 0 to tell the caller so.
  if (dec->process == kJpgProgressive || dec->process == kJpgSequentialScans) {
    params->lIndexInterval = 0;
    res = JpgDecMultiScanReady(dec);
  } else if (params->lIndexInterval > 0 && dec->state == kJpgStateScanRead) {
    res = CreateIndex(dec, params);
  }
  if (res != QJL_JPG_OK) return res;
  return JpgDecApplyKnownFileRule(dec);
}

// Component i of the frame to plane i, for bands and pixel requests.
MRESULT BindPlanes(JpgDecoder *dec, MByte **planes, MLong *pitches) {
  if (planes == MNull || pitches == MNull) return QJL_JPG_ERR_ARG;
  for (MLong i = 0; i < dec->ncomp; ++i) {
    if (planes[i] == MNull) return QJL_JPG_ERR_ARG;
    dec->comps[i].plane = planes[i];
    dec->comps[i].pitch = pitches[i];
  }
  return QJL_JPG_OK;
}

MRESULT Band(JpgDecoder *dec, MByte **planes, MLong *pitches, MLong *plLines) {
  if (dec->colorType > 5) return QJL_JPG_ERR_UNSUPPORTED;
  MRESULT res = BindPlanes(dec, planes, pitches);
  if (res != QJL_JPG_OK) return res;
  MLong count = *plLines;
  const MLong left = dec->height - dec->curLine;
  if (count > left) count = left;
  if (count < 0) count = 0;
  *plLines = count;
  if (count == 0) return QJL_JPG_OK;
  res = JpgDecImage(dec, dec->width, count, dec->curLine);
  // The position moves on even when the decode reports an error, so the next call takes the lines
  // below.
  dec->curLine += count;
  return res;
}

}  // namespace

extern "C" {

QM_API MRESULT qjlJpgDecoderCreate(QJLJPGDEC *phDecoder, JpgDecCreateParams *pParams) {
  if (phDecoder == MNull || pParams == MNull) return QJL_JPG_ERR_ARG;
  *phDecoder = MNull;
  JpgMemContext mem = {pParams->pMemUser, pParams->fnMemAlloc, pParams->fnMemFree, MNull};
  // Slots are created only when the caller brings its own allocator.
  if (mem.alloc != MNull) {
    mem.slots = JpgMemSlotsCreate();
    if (mem.slots == MNull) return QJL_JPG_ERR_MEMORY;
  }
  // Zeroed memory matters here: Release may run after any failed step and walks the lookup list
  // and the index pointer, which must read as null until set.
  JpgDecoder *dec = static_cast<JpgDecoder *>(mem.Calloc(sizeof(JpgDecoder)));
  if (dec == MNull) {
    JpgMemSlotsDestroy(mem.slots);
    return QJL_JPG_ERR_MEMORY;
  }
  dec->mem = mem;
  dec->reserved2 = pParams->dwReserved2;
  dec->fnStream = pParams->fnStream;
  JpgIdctChoose(&dec->idct, qm::ReadCpuFeatures());
  MRESULT res = JpgDecInit(dec, pParams);
  if (res != QJL_JPG_OK) {
    Release(dec);
    return res;
  }
  *phDecoder = dec;
  return QJL_JPG_OK;
}

QM_API MRESULT qjlJpgDecoderDestroy(QJLJPGDEC hDecoder) {
  if (hDecoder == MNull) return QJL_JPG_ERR_ARG;
  Release(static_cast<JpgDecoder *>(hDecoder));
  return QJL_JPG_OK;
}

// The band begins at the decoder's own curLine, so successive calls walk down the image.
QM_API MRESULT qjlJpgDecoderScanlines(QJLJPGDEC hDecoder, MByte *planes[3], MLong pitches[3],
                                      MLong startLine, MLong *plLines) {
  if (hDecoder == MNull || planes == MNull || plLines == MNull) return QJL_JPG_ERR_ARG;
  return Band(static_cast<JpgDecoder *>(hDecoder), planes, pitches, plLines);
}

QM_API MRESULT qjlJpgDecoderDefaultScanlines(QJLJPGDEC hDecoder, MByte *planes[3],
                                             MLong pitches[3], MLong startLine, MLong *plLines,
                                             MHandle hStream) {
  if (hDecoder == MNull || hStream == MNull || planes == MNull || plLines == MNull) return QJL_JPG_ERR_ARG;
  JpgDecoder *dec = static_cast<JpgDecoder *>(hDecoder);
  // A further image: its own frame and scan, the tables read so far in force.
  dec->seenSOF = MFalse;
  // With seenSOF left set, GetSOF would reject the new frame header. The process is reset as well,
  // since GetSOF sets it only for progressive frames.
  dec->seenSOI = MFalse;
  dec->state = kJpgStateHeader;
  dec->process = kJpgSequential;
  dec->multiScan = MFalse;
  JpgDecHufInit(&dec->reader, hStream);
  MRESULT res = JpgDecReadHeader(dec);
  if (res != QJL_JPG_OK) return res;
  // Only a stream whose header leads straight to a readable scan is taken here.
  if (dec->state != kJpgStateScanRead) return QJL_JPG_ERR_STREAM;
  for (MLong i = 0; i < 3; ++i) dec->comps[i].dcPred = 0;
  const MLong line = dec->curLine;
  dec->curLine = 0;
  res = Band(dec, planes, pitches, plLines);
  dec->curLine = line;
  return res;
}

QM_API MRESULT qjlJpgDecoderReadMCUs(QJLJPGDEC hDecoder, JpgMCUReadParams *pRequest) {
  if (hDecoder == MNull || pRequest == MNull) return QJL_JPG_ERR_ARG;
  JpgDecoder *dec = static_cast<JpgDecoder *>(hDecoder);
  JpgMCUReadParams *req = pRequest;
  // MCU coordinates count on the frame's grid for several scans, but on the grid of the scan
  // itself for a single one.
  const MLong across = dec->multiScan ? dec->mcusPerRow : dec->scanMcusPerRow;
  const MLong down = dec->multiScan ? dec->mcuRows : dec->scanMcuRows;
  if (req->dwMCUX < 0 || req->dwMCUY < 0 || req->dwMCUX >= across || req->dwMCUY >= down)
    return QJL_JPG_ERR_ARG;
  if (dec->state == kJpgStateHeader || dec->state == kJpgStateEnd) {
    // A single scan that is not being read can be sought only if the start of its entropy data is
    // known; 0 means it is not.
    if (!dec->multiScan && dec->reader.entropyStart == 0) return QJL_JPG_ERR_STREAM;
  }
  if (req->byKind == QJL_JPG_MCU_COEF || req->byKind == QJL_JPG_MCU_PIXELS) {
    const JpgMCUTarget *t = static_cast<const JpgMCUTarget *>(req->pTarget);
    if (t == MNull || t->ppPlanes == MNull || t->plPitches == MNull) return QJL_JPG_ERR_ARG;
    // Coefficients of all components go to the one buffer in plane 0, whereas pixels need a plane
    // for each component.
    if (req->byKind == QJL_JPG_MCU_COEF) {
      if (t->ppPlanes[0] == MNull) return QJL_JPG_ERR_ARG;
      for (MLong i = 0; i < dec->ncomp; ++i) {
        dec->comps[i].plane = t->ppPlanes[0];
        dec->comps[i].pitch = t->plPitches[0];
      }
    } else {
      MRESULT res = BindPlanes(dec, t->ppPlanes, t->plPitches);
      if (res != QJL_JPG_OK) return res;
    }
  }
  dec->curLine = 0;
  if (dec->multiScan) return JpgDecPDataLayer(dec, req);
  if (dec->state == kJpgStateScanRead) dec->state = kJpgStateDecoding;
  MRESULT res = JpgDecSeekMcu(dec, req->dwMCUX, req->dwMCUY);
  if (res != QJL_JPG_OK) return res;
  // A position request needs the seek but no target planes, which is why the checks above pass it
  // by.
  if (req->byKind == QJL_JPG_MCU_POSITION) return JpgDecStreamLayer(dec, req);
  return JpgDecDataLayer(dec, req);
}

}  // extern "C"
