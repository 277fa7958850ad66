// pp_types.h - the converter's internal records: the pixel descriptor and
// format record of each side, the context every kernel reads, the instance
// of one block mode, and the functions of set-up and processing.
#ifndef QM_CONVERTER_PP_TYPES_H
#define QM_CONVERTER_PP_TYPES_H

#include "converter/fast_kernels.h"
#include "qmdisplay.h"
#include "qmpp.h"

// Format classes (colour ID with the colour-space bits cleared -> class).
enum {
  kClassRGB = 256,        // RGB of any masks, and palette index
  kClassGrey = 640,
  kClassPlanarYVU = 768,  // V-before-U planar of other factors
  kClassPlanarYUV = 1024, // planar of other factors
  kClassI420 = 1025,
  kClassYV12 = 769,
};

// What MMapPixel reads from one MPPImageInfo.
struct MPPPixelDesc {
  MDWord dwClass;
  MLong lWidth;
  MLong lHeight;
  MDWord dwColorSpace;  // RGB: bits per pixel; index: index bits; YUV: MPPColorSpace
  MDWord dwWord[6];     // RGB: blue, green, red masks; YUV: horizontal then vertical divisors
  const MByte *pPalette;  // palette index only
};

// The format of one side as the kernels address it.
struct MPPConvRec {
  MDWord dwClass;
  MLong lStep[3];  // bytes between neighbouring samples of a plane row
  MLong lPitch[3];
  MByte *pPlane[3];
  MBool bPacked;   // packed YUV
  MBool bPlanar;   // 8-bit samples: grey, planar, semi-planar
  MLong lLayout;   // 1: all samples in plane 0 at the offsets; 3: separate planes
  MLong lOffY, lOffU, lOffV;
  MLong lBitsPerPixel;
};

struct MPPContext {
  MDWord dwTableSize;
  MDWord *pTable;  // table block (words; a YUV-to-RGB block starts with its clamp bytes)
  MLong lCbIndex, lCrIndex, lYIndex;
  MBool bLevelTable;
  MBool bTables;
  MBool bClip8;
  MDWord dwConvKind;  // 0 YUV->YUV, 1 YUV->RGB, 2 RGB->RGB, 3 RGB->YUV
  MBool bHalfScale;
  MBool bUnitScale;
  MBool bBilinear;
  MBool bBilinearC1, bBilinearC2;
  MLong lBlockMode;
  MBool bBand64;
  MBool bNoDownscale;
  MLong lBandStep;
  MLong lSrcDivX[3], lSrcDivY[3];
  MLong lSrcMaskSize[3], lSrcMaskPos[3];  // red, green, blue
  MLong lDstDivX[3], lDstDivY[3];
  MLong lDstMaskSize[3], lDstMaskPos[3];
  MPPPixelDesc DstDesc, SrcDesc;
  MPPParam Param;
  MBool bUpX, bUpY;
  MBool bI420Bilinear4x4;
  MPPConvRec SrcConv, DstConv;
  MLong lDstStep0[3], lDstDivX0[3], lDstDivY0[3];
  MBool bSwapXY, bMirrorH, bMirrorV;
  MLong lStepX, lStepY;
  MLong lInvStepX, lInvStepY;
  MLong lOrgDstX, lOrgDstY;
  MLong lOrgSrcX, lOrgSrcY;
  MRECT rcClip;
  MRECT rcDstValid;
  MLong lDither;
  // The destination area in source-aligned coordinates (x along the
  // source's x axis): the frame that mirrored coordinates reflect in.
  MRECT rcAlignedFrame;
  // The fast families' members of this handle, chosen at create.
  MPPFastKernels Fast;
  MBool bGenericOnly;  // tests: every band to the generic kernel
  // The YUV-to-RGB words as arithmetic on the sample i (vector members
  // compute them in lanes): Y = i x [0]; Cb = ((([1] + i x [2]) >> 12) << 16)
  // | (((i x [3]) >> 16) & 0xffff); Cr = ((([4] + i x [5]) >> 12) << 16) |
  // (((([6] + i x [7]) << 4) >> 16) & 0xffff); 32-bit wrapping, signed shifts.
  MDWord dwYuvLane[8];
};

struct __tag_mpp_instance {
  MBool bI420Bilinear4x4;
  MLong lReserved;
  MLong lSrcX, lSrcY, lDstX, lDstY;
  MLong lBandMode;
  MLong lSrcWidth, lSrcHeight;
  MLong lDstWidth, lDstHeight;
  MLong dwOrientation;
  MLong lResample;
  MPPConvRec SrcConv, DstConv;
  MLong lDstStep0[3], lDstDivX0[3], lDstDivY0[3];
  MPPContext *pContext;
  MBool bSwapXY, bMirrorH, bMirrorV;
  MLong lStepX, lStepY;
  MLong lInvStepX, lInvStepY;
  MLong lOrgDstX, lOrgDstY, lOrgSrcX, lOrgSrcY;
  MRECT rcClip;
  MRECT rcDstValid;
  MLong lDither;
};

// Largest side, origin or clip coordinate: 16.16 positions stay in range.
enum { kMaxCoordinate = 32767 };

// Pixel descriptors and format records.
MRESULT MMapPixel(MPPPixelDesc *desc, const MPPImageInfo *info);
MLong MFormatColorID_GetBPP(const MPPPixelDesc *desc, MPPConvRec *rec, MLong *unused);
MRESULT MInitConvertParam(const MPPPixelDesc *desc, MPPConvRec *rec, MLong divisors[6]);
MVoid MInitConvertData(MDWord dwClass, MPPConvRec *rec, MByte *const planes[3], const MLong pitches[3]);
MLong MGetMaskSize(MDWord mask);
MLong MGetMaskPos(MDWord mask);
MBool MSwapY0Y1(MDWord dwClass);
inline bool MIsRGBClass(MDWord c) { return c == kClassRGB; }

// Colour tables.
MLong MUL16x32_8Bit(MLong a, MLong b);
MLong MCMul(const MPPContext *ctx, MLong *out, MLong value, MBool chroma);
MLong MCAdd(const MPPContext *ctx, MLong *out, MLong base, MLong centre, MLong coefficient);
MRESULT MBuildYUV2RGBTable(MPPContext *ctx);
MRESULT MBuildRGB2YUVTable(MPPContext *ctx);
MRESULT MBuildLevelTable(MPPContext *ctx);

// Instances.
MRESULT MPPCreateIn(const MPPImageInfo *dst, const MPPImageInfo *src, const MPPParam *param,
                    MPPInstance **out);
// As MPPCreateIn; fit and fill round their margins as block mode `fitBlockMode`
// would after the block-mode rules (0: the instance's own mode).
MRESULT MPPCreateInFit(const MPPImageInfo *dst, const MPPImageInfo *src, const MPPParam *param,
                       MLong fitBlockMode, MPPInstance **out);
// As MPPCreateInFit, with the kernels `kernels` chooses: CPU feature bits
// (qm::CpuFeature; 0 = the C references only), or kMPPGenericOnly.
MRESULT MPPCreateInKernels(const MPPImageInfo *dst, const MPPImageInfo *src, const MPPParam *param,
                           MLong fitBlockMode, MDWord kernels, MPPInstance **out);
enum : MDWord { kMPPGenericOnly = 0x80000000u };
// MPPCreate with the kernels `kernels` chooses (MPPCreate passes the CPU
// features read then); tests build reference handles with it.
MRESULT MPPCreateWithKernels(const MPPImageInfo *pDst, const MPPImageInfo *pSrc, const MPPParam *pParam,
                             MDWord kernels, MPPHandle **ppHandle);
MVoid MPPDestroyIn(MPPInstance *inst);

// Rectangles (right and bottom exclusive).
MVoid RectCopy(MRECT *dst, const MRECT *src);
MVoid MSwapRect(MRECT *r);
MVoid FlipUpDownRect(const MRECT *frame, MRECT *r);
MVoid MFlipLeftRightRect(const MRECT *frame, MRECT *r);
MVoid AdjustRect(MRECT *r, const MRECT *bound);

// Processing.
MRESULT MPProcessIn(MPPInstance *inst, MByte *dstPlanes[3], const MRECT *rect, const MLong dstPitches[3],
                    MByte *srcPlanes[3], const MLong srcPitches[3]);
// The block-mode split of a destination rectangle (handles of mode 256): an
// aligned interior on the 4x4 (or 2x2) instance, border strips on the 1x1
// one, in the order they run. `aligned`: first pitches and plane pointers of
// both sides are multiples of 4. Returns the number of pieces.
struct MPPPiece {
  MPPInstance *inst;
  MRECT rect;
};
int MPPSplit(const MPPHandle *h, const MRECT *rect, bool aligned, MPPPiece out[5]);
// Rows of the bands that swapped axes are cut into, and the bottom of the
// band that starts at `top` in a rectangle ending at `bottom`.
inline MLong MPPBandRows(const MPPInstance *inst) { return inst->lBandMode == 4 ? 64 : 32; }
inline MLong MPPBandBottom(const MPPInstance *inst, MLong top, MLong bottom) {
  return top + MPPBandRows(inst) < bottom ? top + MPPBandRows(inst) : bottom;
}
MRESULT MProcessImage_C(MPPInstance *inst, const MRECT *band);

// Every kernel and selector: 0 done, 3 not its case (nothing written).
typedef MRESULT (*MPPKernelFn)(const MRECT *rect, const MLong dstPitches[3], const MLong srcPitches[3],
                               MByte *dstPlanes[3], MByte *srcPlanes[3], const MPPContext *ctx);
#define MPP_KERNEL_ARGS                                                                      \
  const MRECT *rect, const MLong dstPitches[3], const MLong srcPitches[3], MByte *dstPlanes[3], \
      MByte *srcPlanes[3], const MPPContext *ctx
MRESULT ANY_ANY_Bilinear_No_Table(MPP_KERNEL_ARGS);
MRESULT ANY_ANY_C_SLOW(MPP_KERNEL_ARGS);
// The fast families, tried in this order before the generic kernel.
MRESULT ANY_ANY_C_FAST_R8G8B8(MPP_KERNEL_ARGS);
MRESULT YUV2YUV_Fast(MPP_KERNEL_ARGS);
MRESULT ANY_ANY_C_FAST_R5G6B5(MPP_KERNEL_ARGS);
MRESULT I420_To_I422_Fast(MPP_KERNEL_ARGS);
MRESULT YUV_YUV_C_FAST(MPP_KERNEL_ARGS);
MRESULT YUV_RGB32_C_FAST(MPP_KERNEL_ARGS);
MRESULT YUYV_RGB32_FAST(MPP_KERNEL_ARGS);

#endif
