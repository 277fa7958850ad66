// The GIF decoder API: frames one after another as rows of 8-bit palette
// indices, optionally shrunk by nearest-neighbour maps. A frame reaching
// beyond the logical screen is clipped to it, so that no row is longer and
// no row index larger than the screen-sized bitmap the caller was told of.
#include "qmgif.h"

#include "codecs/gif/gif_lzw.h"
#include "codecs/gif/gif_walker.h"
#include "qmmem.h"

namespace qm {
namespace gif {
namespace {

// Decodes GIF frames row by row on demand, holding the state between calls. GIF_DecodeInit reads
// the head, GIF_DecodeSetDimension may set a scale, and GIF_DecodeSetFrameIndex names the wanted
// frame. GIF_DecodeScanLines then selects that frame, allocates its maps and row buffer, and pulls
// rows through the LZW decoder until all source rows are used up. The wanted frame (frameIndex)
// and the one whose geometry is loaded (selectedFrame) are kept apart, and a mismatch makes the
// next scan select again. A started frame must be finished in the container before another is
// selected.
struct Decoder {
  Container *container;
  Dictionary *dict;
  MLong frameIndex;        // the frame the caller selected
  MLong selectedFrame;     // the frame whose geometry is below; -1 none
  MLong width, height;     // source frame size
  MLong clipWidth, clipHeight;  // the part on the logical screen
  MLong currentRow;        // next source row
  // Counts source rows used up, those off the screen included. The frame's end is judged by this,
  // since currentRow jumps about in an interlaced frame.
  MLong rowsDecoded;
  MBool interlace;
  MLong pass;
  MBool localFlag;
  MBool started;
  MBool finished;          // all rows of the selected frame are out
  MDWord colorCount;
  MBool rgbInvert;
  double scale;
  MLong outHeight;         // scaled clipped height
  MByte *rowBuffer;
  MBool rowBufferZero;     // the data ended and the row buffer holds zeros
  // Indexed by output column, giving the source column.
  MWord *columnMap;
  // The other way round: indexed by source row, giving the output row or kNoCode for a row that is
  // dropped.
  MWord *rowMap;
};

MLong Round(double x) { return (MLong)(x + 0.5); }
MLong RoundAtLeast1(double x) {
  MLong v = Round(x);
  return v < 1 ? 1 : v;
}
// Bytes per row of 8-bit pixels, rounded up to a multiple of 4: width 5 gives 71 / 32 = 2 words,
// so 8 bytes.
MLong Stride8(MLong width) { return (MLong)(((MInt64)width * 8 + 31) / 32 * 4); }

void FreeFrameBuffers(Decoder *d) {
  if (d->rowBuffer) MMemFree(0, d->rowBuffer);
  if (d->columnMap) MMemFree(0, d->columnMap);
  if (d->rowMap) MMemFree(0, d->rowMap);
  d->rowBuffer = nullptr;
  d->columnMap = nullptr;
  d->rowMap = nullptr;
}

// Takes over the geometry of the frame record the walker just read.
void TakeFrame(Decoder *d, const GifFrameInfo &f, MLong index) {
  const GifGlobalInfo &g = d->container->global;
  d->selectedFrame = index;
  d->interlace = f.dwInterlace != 0;
  d->localFlag = f.dwLocalFlag != 0;
  d->width = f.wWidth;
  d->height = f.wHeight;
  // Room left on the screen from the frame's corner. On a screen 100 wide, a frame 20 wide at left
  // 90 is clipped to 10; at left 120 the room is -20 and the clip 0.
  MLong roomX = (MLong)g.wWidth - f.wLeft, roomY = (MLong)g.wHeight - f.wTop;
  d->clipWidth = d->width < roomX ? d->width : (roomX > 0 ? roomX : 0);
  d->clipHeight = d->height < roomY ? d->height : (roomY > 0 ? roomY : 0);
  d->colorCount = 1u << (d->localFlag ? f.wLocalTableBits : g.dwColorTableBits);
  d->started = MFalse;
  d->finished = MFalse;
  d->currentRow = 0;
  d->rowsDecoded = 0;
  d->pass = 0;
  // A visible frame keeps at least one output row: 3 rows at scale 0.1 round to 0 and become 1.
  // Only a frame off the screen gets 0.
  d->outHeight = d->clipHeight > 0 ? RoundAtLeast1(d->clipHeight * d->scale) : 0;
}

// Ends a frame whose rows were started and not all decoded.
void AbandonStartedFrame(Decoder *d) {
  if (d->started) FinishFrame(d->container);
  d->started = MFalse;
  d->currentRow = 0;
  d->rowsDecoded = 0;
}

MRESULT SelectFrame(Decoder *d, MLong index, GifFrameInfo *record) {
  // Comes before GetFrameInfo, so that the container is not asked for another frame while one is
  // half decoded.
  if (d->started && index != d->selectedFrame) AbandonStartedFrame(d);
  MMemSet(record, 0, sizeof(GifFrameInfo));
  if (GetFrameInfo(d->container, index, record) != QM_OK) {
    // With no frame selected, the next scan has to select again instead of using stale geometry.
    d->selectedFrame = -1;
    return QM_ERR_FAILED;
  }
  // Returning before TakeFrame keeps the row position, so a query in the middle of a frame does
  // not restart it.
  if (d->started && index == d->selectedFrame) return QM_OK;  // the frame goes on
  TakeFrame(d, *record, index);
  return QM_OK;
}

// After each row, the next source row (interlace order where it applies).
void AdvanceRow(Decoder *d, MLong rows) {
  // First row and step of each interlace pass. Height 8 gives rows 0, then 4, then 2 and 6, then
  // 1, 3, 5 and 7.
  static const MLong kStart[4] = {0, 4, 2, 1};
  static const MLong kStep[4] = {8, 8, 4, 2};
  d->rowsDecoded += rows;
  if (!d->interlace) {
    d->currentRow += rows;
    return;
  }
  // Moves on by a single row whatever the count says, so interlaced frames must be decoded one row
  // per call.
  d->currentRow += kStep[d->pass];
  // A loop, because short frames have empty passes: with height 3 the second pass would start at
  // row 4 and is skipped, giving rows 0, 2, 1.
  while (d->currentRow >= d->height && d->pass < 3) {
    ++d->pass;
    d->currentRow = kStart[d->pass];
  }
  if (d->currentRow >= d->height) {
    d->pass = 0;
    d->currentRow = 0;
  }
}

MRESULT StartFrame(Decoder *d) {
  Container *c = d->container;
  if (c->localMissing || !InitDeComp(c, d->dict)) return QM_ERR_NO_MEMORY;
  FreeFrameBuffers(d);
  // Both maps are built in one loop over the longer side, so each is long enough for its own
  // direction.
  MLong m = d->width > d->height ? d->width : d->height;
  MLong dsize = RoundAtLeast1(m * d->scale);
  d->rowMap = (MWord *)MMemAlloc(0, (MDWord)m * 2);
  d->columnMap = (MWord *)MMemAlloc(0, (MDWord)dsize * 2);
  d->rowBuffer = (MByte *)MMemAlloc(0, (MDWord)(Stride8(d->width) + 3072));
  if (!d->rowMap || !d->columnMap || !d->rowBuffer) {
    FreeFrameBuffers(d);
    // The phase is set back and started is still false, so a later scan call comes through here
    // again.
    c->phase = kDescriptorRead;
    return QM_ERR_NO_MEMORY;
  }
  for (MLong s = 0; s < m; ++s) d->rowMap[s] = kNoCode;
  // Picks the nearest source line for each output line. With 8 lines at scale 0.5, outputs 0 to 3
  // take sources 0, 2, 4 and 6, and rows 1, 3, 5 and 7 keep kNoCode.
  for (MLong i = dsize - 1; i >= 0; --i) {
    MLong s = Round(i / d->scale);
    if (s >= m) s = m - 1;
    d->columnMap[i] = (MWord)s;
    // Rows below the screen stay unmapped, so they never produce output.
    if (s < d->clipHeight) d->rowMap[s] = (MWord)i;
  }
  d->currentRow = 0;
  d->rowsDecoded = 0;
  d->pass = 0;
  d->rowBufferZero = MFalse;
  d->started = MTrue;
  return QM_OK;
}

void EndFrameIfDone(Decoder *d) {
  // Tests source rows against the full height, so an interlaced frame stays open until its
  // off-screen rows are decoded as well.
  if (d->rowsDecoded < d->height) return;
  FinishFrame(d->container);
  d->started = MFalse;
  // Tells a frame that is used up from one not yet begun; without it the next scan would start the
  // same frame over.
  d->finished = MTrue;
}

// Decodes the current source row into `out` (clipped) or the row buffer.
// Once the data has ended every further row is zeros: rows that only pass
// through the row buffer then cost nothing, however large the frame.
MRESULT DecodeOneRow(Decoder *d, MByte *out, MLong keep) {
  // The shortcut is limited to the row buffer, because a row meant for the caller must really be
  // written. Codes still pending in the dictionary have to be drained first.
  if (out == d->rowBuffer && d->container->reader.ended && d->dict->pending == 0) {
    if (!d->rowBufferZero) MMemSet(d->rowBuffer, 0, (MDWord)d->width);
    d->rowBufferZero = MTrue;
    AdvanceRow(d, 1);
    return QM_OK;
  }
  RowSink sink{out, Stride8(d->width), d->width, keep, 1};
  MRESULT st = DeCompGIF(d->container, sink, d->dict);
  if (st == QM_OK) AdvanceRow(d, 1);
  return st;
}

MRESULT ScanUnscaled(Decoder *d, MByte *dst, MLong wanted, MDWord *rowIndex, MDWord *rowsOut) {
  if (!d->interlace) {
    // Rows in file order can be delivered as a batch. With 10 visible rows, 8 of them done and 5
    // wanted, 2 are decoded.
    MLong rows = d->clipHeight - d->currentRow;
    if (rows > wanted) rows = wanted;
    if (rows < 0) rows = 0;
    *rowIndex = (MDWord)d->currentRow;
    if (rows > 0) {
      RowSink sink{dst, Stride8(d->clipWidth), d->width, d->clipWidth, rows};
      if (DeCompGIF(d->container, sink, d->dict) != QM_OK) return QM_ERR_FAILED;
      AdvanceRow(d, rows);
    }
    // Rows below the screen are never delivered: the frame ends here.
    if (d->currentRow >= d->clipHeight) d->rowsDecoded = d->height;
    *rowsOut = (MDWord)rows;
    return QM_OK;
  }
  // Interlaced rows are not neighbours, so each call delivers one. Rows off the screen are still
  // decoded, into the row buffer, because later rows follow them in the same compressed data.
  while (d->rowsDecoded < d->height) {
    MLong row = d->currentRow;
    MBool onScreen = row < d->clipHeight;
    if (DecodeOneRow(d, onScreen ? dst : d->rowBuffer, onScreen ? d->clipWidth : d->width) != QM_OK)
      return QM_ERR_FAILED;
    if (onScreen) {
      *rowIndex = (MDWord)row;
      *rowsOut = 1;
      return QM_OK;
    }
  }
  return QM_OK;
}

// Delivers at most one output row per call, decoding and dropping the source rows that the map
// skips.
MRESULT ScanScaled(Decoder *d, MByte *dst, MDWord *rowIndex, MDWord *rowsOut) {
  MLong outWidth = RoundAtLeast1(d->clipWidth * d->scale);
  while (d->rowsDecoded < d->height) {
    MLong row = d->currentRow;
    if (DecodeOneRow(d, d->rowBuffer, d->width) != QM_OK) return QM_ERR_FAILED;
    MLong target = row < d->clipHeight ? d->rowMap[row] : kNoCode;
    // Also filters out dropped rows, which relies on kNoCode being no smaller than any output
    // height.
    if (target < d->outHeight) {
      for (MLong j = 0; j < outWidth; ++j) {
        MLong s = d->columnMap[j];
        // The column map was built for the frame's longer side, so the clamp is what keeps the
        // index within the visible part.
        dst[j] = d->rowBuffer[s < d->clipWidth ? s : d->clipWidth - 1];
      }
      *rowIndex = (MDWord)target;
      *rowsOut = 1;
      return QM_OK;
    }
  }
  return QM_OK;
}

}  // namespace
}  // namespace gif
}  // namespace qm

using qm::gif::Decoder;

extern "C" {

QM_API MRESULT GIF_DecodeInit(HMSTREAM stream, MHandle *handle) {
  if (handle) *handle = nullptr;
  if (stream == nullptr || handle == nullptr) return QM_ERR_BAD_ARG;
  if (MStreamSeek(stream, STREAM_BEGIN, 0) != 0) return QM_ERR_SEEK;
  Decoder *d = (Decoder *)MMemAlloc(0, sizeof(Decoder));
  if (d == nullptr) return QM_ERR_NO_MEMORY;
  MMemSet(d, 0, sizeof(Decoder));
  d->scale = 1.0;
  // Zero-filled memory would claim that frame 0 is already selected.
  d->selectedFrame = -1;
  MRESULT st = qm::gif::InitGif(stream, &d->container);
  if (st == QM_OK) st = qm::gif::ReadHead(d->container);
  if (st == QM_OK) {
    d->dict = (qm::gif::Dictionary *)MMemAlloc(0, sizeof(qm::gif::Dictionary));
    if (d->dict == nullptr) st = QM_ERR_NO_MEMORY;
  }
  if (st != QM_OK) {
    // Also cleans up a half-built decoder: the zero fill above leaves pointers not yet allocated
    // as null.
    GIF_DecodeUninit(d);
    return st;
  }
  // Gives GIF_DecodeGetColorTab a size to report before a frame is selected.
  d->colorCount = 1u << d->container->global.dwColorTableBits;
  *handle = d;
  return QM_OK;
}

QM_API MRESULT GIF_DecodeGetGlobInfo(MHandle handle, GifGlobalInfo *info) {
  if (handle == nullptr || info == nullptr) return QM_ERR_BAD_ARG;
  *info = ((Decoder *)handle)->container->global;
  return QM_OK;
}

// Takes the wanted box and returns the size that fits it with the proportions kept, never
// enlarged. A 200 by 100 screen asked for 50 by 50 gets the scale 0.25 and returns 50 by 25. A
// zero in the request returns the screen size and leaves the scale alone.
QM_API MRESULT GIF_DecodeSetDimension(MHandle handle, MLong *width, MLong *height) {
  if (handle == nullptr || width == nullptr || height == nullptr) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  GifFrameInfo first;
  MRESULT st = qm::gif::SelectFrame(d, 0, &first);
  if (st != QM_OK) return st;
  const GifGlobalInfo &g = d->container->global;
  if (*width == 0 || *height == 0 || g.wWidth == 0 || g.wHeight == 0) {
    *width = g.wWidth;
    *height = g.wHeight;
    return QM_OK;
  }
  double sx = (double)*width / g.wWidth, sy = (double)*height / g.wHeight;
  double s = sx < sy ? sx : sy;
  d->scale = s < 1.0 ? s : 1.0;
  *width = qm::gif::RoundAtLeast1(g.wWidth * d->scale);
  *height = qm::gif::RoundAtLeast1(g.wHeight * d->scale);
  // The output height was worked out with the old scale, so the geometry is taken again.
  qm::gif::TakeFrame(d, first, 0);
  return QM_OK;
}

// Only notes the wish; an index beyond the last frame shows up when the frame is selected.
QM_API MRESULT GIF_DecodeSetFrameIndex(MHandle handle, MLong index) {
  if (handle == nullptr || index < 0) return QM_ERR_BAD_ARG;
  ((Decoder *)handle)->frameIndex = index;
  return QM_OK;
}

QM_API MRESULT GIF_DecodeSetRGBInvert(MHandle handle) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  ((Decoder *)handle)->rgbInvert = MTrue;
  return QM_OK;
}

QM_API MRESULT GIF_DecodeGetFrameInfo(MHandle handle, GifFrameInfo *info, MLong index) {
  if (handle == nullptr || info == nullptr || index < 0) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  // Drops rows under way even when the same frame is asked about, so this belongs before scanning,
  // not in between. The index given also becomes the frame the next scan decodes.
  qm::gif::AbandonStartedFrame(d);
  d->frameIndex = index;
  GifFrameInfo f;
  MRESULT st = qm::gif::SelectFrame(d, index, &f);
  if (st != QM_OK) return st;
  double s = d->scale;
  f.wLeft = (MWord)qm::gif::Round(f.wLeft * s);
  f.wTop = (MWord)qm::gif::Round(f.wTop * s);
  f.wWidth = (MWord)(d->clipWidth > 0 ? qm::gif::RoundAtLeast1(d->clipWidth * s) : 0);
  f.wHeight = (MWord)d->outHeight;
  *info = f;
  return QM_OK;
}

// Writes 4-byte entries in blue, green, red order, or red, green, blue after
// GIF_DecodeSetRGBInvert; the fourth byte is not touched. The incoming size is not read as a
// capacity, so the buffer must hold colorCount * 4 bytes, 1024 for 256 colours. A null buffer asks
// for the size alone.
QM_API MRESULT GIF_DecodeGetColorTab(MHandle handle, MByte *entries, MDWord *size) {
  if (handle == nullptr || size == nullptr) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  qm::gif::Container *c = d->container;
  *size = d->colorCount * 4;
  if (entries == nullptr) return QM_OK;
  const MByte *rgb;
  MDWord count;
  if (d->localFlag && d->selectedFrame >= 0) {
    if (c->localMissing || c->localCount == 0) return QM_ERR_NO_MEMORY;
    rgb = c->localRgb;
    count = c->localCount;
  } else {
    if (c->globalTable.rgb == nullptr) return QM_ERR_FAILED;
    rgb = c->globalTable.rgb;
    count = c->globalTable.count;
  }
  // Keeps a longer table from running past the size just reported.
  if (count > d->colorCount) count = d->colorCount;
  for (MDWord i = 0; i < count; ++i) {
    const MByte *t = rgb + 3 * i;
    MByte *e = entries + 4 * i;
    e[0] = d->rgbInvert ? t[0] : t[2];
    e[1] = t[1];
    e[2] = d->rgbInvert ? t[2] : t[0];
  }
  return QM_OK;
}

// QM_OK with 0 rows, when at least one was asked for, means that the frame is used up. The row
// index says where the delivered rows belong, which the caller needs since interlaced rows arrive
// out of order.
QM_API MRESULT GIF_DecodeScanLines(MHandle handle, MByte *destination, MLong rows,
                                   MDWord *rowIndex, MDWord *rowsOut) {
  if (handle == nullptr || destination == nullptr || rowIndex == nullptr || rowsOut == nullptr)
    return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  *rowsOut = 0;
  if (d->selectedFrame != d->frameIndex || d->container->phase == qm::gif::kBetweenFrames) {
    // A finished frame is not selected again, so further calls go on returning 0 rows.
    if (d->finished && d->selectedFrame == d->frameIndex) return QM_OK;
    GifFrameInfo f;
    if (qm::gif::SelectFrame(d, d->frameIndex, &f) != QM_OK) return QM_ERR_FAILED;
  }
  if (d->finished || rows < 1) return QM_OK;
  if (!d->started) {
    MRESULT st = qm::gif::StartFrame(d);
    if (st != QM_OK) return st;
  }
  MRESULT st;
  if (d->clipWidth == 0 || d->clipHeight == 0) {
    d->rowsDecoded = d->height;  // wholly off the screen: nothing to deliver
    st = QM_OK;
  } else if (d->scale >= 1.0) {
    st = qm::gif::ScanUnscaled(d, destination, rows, rowIndex, rowsOut);
  } else {
    st = qm::gif::ScanScaled(d, destination, rowIndex, rowsOut);
  }
  if (st == QM_OK) qm::gif::EndFrameIfDone(d);
  return st;
}

// Describes the scaled screen, not the frame. The two colour fields carry the frame's transparency
// flag and transparent index instead of their usual bitmap meaning.
QM_API MRESULT GIF_DecodeGetInfoHeader(MHandle handle, BmpInfoHeader *header) {
  if (handle == nullptr || header == nullptr) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  GifFrameInfo f;
  MRESULT st = qm::gif::SelectFrame(d, d->frameIndex, &f);
  if (st != QM_OK) return st;
  const GifGlobalInfo &g = d->container->global;
  header->biSize = 40;
  header->biWidth = qm::gif::RoundAtLeast1(g.wWidth * d->scale);
  header->biHeight = qm::gif::RoundAtLeast1(g.wHeight * d->scale);
  header->biPlanes = 1;
  header->biBitCount = 8;
  header->biCompression = 0;
  header->biSizeImage = (MDWord)((MInt64)qm::gif::Stride8(header->biWidth) * header->biHeight);
  header->biClrUsed = f.dwTransparency;
  header->biClrImportant = f.byTransparentIndex;
  return QM_OK;
}

QM_API MRESULT GIF_DecodeUninit(MHandle handle) {
  if (handle == nullptr) return QM_ERR_BAD_ARG;
  Decoder *d = (Decoder *)handle;
  qm::gif::FreeFrameBuffers(d);
  if (d->dict) MMemFree(0, d->dict);
  qm::gif::ReleaseGif(d->container);
  MMemFree(0, d);
  return QM_OK;
}

}  // extern "C"
