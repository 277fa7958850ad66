// image_load.h - the pieces of the image load that the other loaders reuse:
// the decode of a frame or a whole picture into a bitmap, and the byte fill
// of a bitmap's planes.
#ifndef QM_IMAGING_IMAGE_LOAD_H
#define QM_IMAGING_IMAGE_LOAD_H

#include "qmbitmap.h"
#include "qmcm.h"
#include "qmdisplay.h"
#include "qmstream.h"

// Decodes width x height pixels at (left, top) of the bitmap, passes times
// (interlaced PNG). Without row-by-row mode at (0, 0) one call writes all
// rows; otherwise row by row through a buffer, placed by the row index the
// decoder reports and clipped to the bitmap. 2 for a null bitmap; 1 for
// passes below 1; 3 for a format without a row size (palette); 4; else the
// first failing decode's status.
MRESULT MdDecodeIntoBitmap(MHandle dec, MLong passes, MBool rowByRow, MLong width, MLong height, MBITMAP *bm,
                           MLong left, MLong top);

// As MdDecodeIntoBitmap row by row, each kept row decoded as B,G,R,A and
// merged onto the bitmap (a merge target, else 2) by its alpha.
MRESULT MdDecodeMergedRows(MHandle dec, MLong passes, MLong width, MLong height, MBITMAP *bm, MLong left,
                           MLong top);

// The load's frame: 2 for a null manager, stream or bitmap or format 0; the
// type sniffed when 0; 2 for a type that is not loadable, 3 for a YUV target
// of anything but JPEG; then the stream rewound, load run (setting
// *allocated when it allocates the planes), the stream put back and planes
// allocated here freed on failure.
typedef MRESULT (*MdLoadTypedFn)(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MBool *allocated);
MRESULT MdLoadFromStream(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MdLoadTypedFn load);
// The same frame around a load that takes one more argument.
typedef MRESULT (*MdLoadTypedWithFn)(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MBool *allocated,
                                     const MVoid *with);
MRESULT MdLoadFromStreamWith(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MdLoadTypedWithFn load,
                             const MVoid *with);

// The transparent-image load (MdBitmapLoadWithTransColor) of the picture
// scaled to width x height, of which only the rectangle `part` is made: it
// lands in bm, a bitmap of the part's size, over bm's own pixels where the
// picture is transparent. Pixel for pixel what that load writes there in a
// bitmap of the scaled size, without holding the scaled picture (beyond
// the sides the converter takes, see MdBitmapResamplePart). Statuses as
// MdBitmapLoadWithTransColor's.
MRESULT MdLoadTransPart(hQMCM mgr, HMSTREAM stream, MDWord fileType, MBITMAP *bm, MLong width, MLong height,
                        const MRECT *part);
// Creates the content's best decoder, takes the image's size when the
// bitmap has none and allocates its planes when absent.
MRESULT MdLoadOpenDecoder(hQMCM mgr, HMSTREAM stream, MBITMAP *bm, MHandle *dec, MBool *allocated);

// The properties a PNG decode needs (passes read into *passes, transparent
// index 0xFF, the size the decoder really delivers read into delivered) and
// those of a BMP decode (index 0, data decode on); other types are left
// alone. The first failure.
MRESULT MdSetTypeDecodeProps(MHandle dec, MDWord fileType, MLong *passes, MLong delivered[2]);

// A load by path: 2 for a null path or bitmap, 0x1008 when the file cannot
// be opened, else the load's status on the opened stream.
template <class LoadFn>
MRESULT MdLoadOnPath(const MChar *path, MBITMAP *bm, LoadFn load) {
  if (path == MNull || bm == MNull) return QM_ERR_BAD_ARG;
  HMSTREAM stream = MStreamOpenFromFileS(path, STREAM_READ);
  if (stream == MNull) return QM_ERR_OPEN;
  const MRESULT rc = load(stream);
  MStreamClose(stream);
  return rc;
}

// The content's type, read from the start whatever the stream's position,
// which is kept.
MRESULT MdSniffFromStart(hQMCM mgr, HMSTREAM stream, MDWord *fileType);

// A working bitmap of a format and size, freed with the scope.
struct MdTempBitmap {
  MBITMAP bm = {};
  MdTempBitmap() = default;
  MdTempBitmap(const MdTempBitmap &) = delete;
  MdTempBitmap &operator=(const MdTempBitmap &) = delete;
  ~MdTempBitmap() { MdBitmapFree(&bm); }
  MRESULT Make(MDWord format, MLong width, MLong height) {
    bm.dwPixelArrayFormat = format;
    bm.lWidth = width;
    bm.lHeight = height;
    return MdBitmapAlloc(&bm);
  }
};

// The load's status filter (g_dwLoadReturn): 2, 4, 3, 0x1005, 0x1006,
// 0x1008 pass, every other failure becomes 2.
MRESULT MdFilterLoadResult(MRESULT rc);

// Fills plane 0 and each chroma plane (rows divided by the vertical factor;
// an interleaved V,U plane once) with the byte. 2 for null; 3 for a format
// without a description (palette formats).
MRESULT MdFillBitmapBytes(MByte value, MBITMAP *bm);

#endif
