// fast_kernels.h - the fast kernel families' member slots and the variant
// table of one handle.
//
// Every family has one file with its selector and the plain C members (the
// references), and beside it one file per instruction set with vector
// variants of some members, each byte-identical to its reference. A
// selector picks a member slot; the member that runs is the one the
// context's table holds for that slot. The table is filled when the handle
// is created, from the CPU features read then: the C members first, then the
// vector variants the processor supports (a handle built with features 0
// runs the references only).
#ifndef QM_CONVERTER_FAST_KERNELS_H
#define QM_CONVERTER_FAST_KERNELS_H

#include "qmcomdef.h"

struct MPPContext;

// YUV-to-YUV members: (rect, source planes, destination planes, source
// pitches, destination pitches, reserved, step x, step y, context, order
// flag: 1 = V first in each chroma pair of a semi-planar destination).
typedef MVoid (*MPPYuv2YuvFn)(const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3],
                              const MLong srcPitches[3], const MLong dstPitches[3], MLong reserved,
                              MLong stepX, MLong stepY, const MPPContext *ctx, MLong order);
#define MPP_YUV2YUV_ARGS                                                                              \
  const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3], const MLong srcPitches[3], \
      const MLong dstPitches[3], MLong reserved, MLong stepX, MLong stepY, const MPPContext *ctx,     \
      MLong order

enum MPPYuv2YuvSlot {
  kY2Y_YUV_TO_YUV_NORESAMPLE_NO_4x4,
  kY2Y_YUV_TO_YUV_NORESAMPLE_NO_1x1,
  kY2Y_I422_TO_I420_NORESAMPLE_4x4,
  kY2Y_I422_TO_I420_NORESAMPLE,
  kY2Y_NV21toI420Fast_NORESAMPLE_R0_4x4,
  kY2Y_NV21VtoI420Fast_NORESAMPLE_R270_4x4,
  kY2Y_NV21VtoI420Fast_NORESAMPLE_R270_2x2,
  kY2Y_YUYVtoI420Fast_NORESAMPLE_R0_4x4,
  kY2Y_YUV422toI420Fast_NORESAMPLE_R0_4x4,
  kY2Y_NV21toNV21Fast_N_RESAMPLE_R0_4x4,
  kY2Y_NV21toNV21Fast_NORESAMPLE_H_Flip_4x4,
  kY2Y_NV21toNV21Fast_NORESAMPLE_V_Flip_4x4,
  kY2Y_NV21toNV21Fast_NORESAMPLE_R180_4x4,
  kY2Y_NV21toNV21Fast_NORESAMPLE_R90_4x4,
  kY2Y_NV21toNV21Fast_NORESAMPLE_R270_4x4,
  kY2Y_YUVtoNV21Fast_NORESAMPLE_R0_4x4,
  kY2Y_YUVtoNV21Fast_NORESAMPLE_H_Flip_4x4,
  kY2Y_YUVtoNV21Fast_NORESAMPLE_V_Flip_4x4,
  kY2Y_YUVtoNV21Fast_NORESAMPLE_R180_4x4,
  kY2Y_YUVtoNV21Fast_NORESAMPLE_SwapXY_4x4,
  kY2Y_YUVtoNV21Fast_NORESAMPLE_R90_4x4,
  kY2Y_YUVtoNV21Fast_NORESAMPLE_R270_4x4,
  kY2Y_YUV422toYUV422Fast_N_RESAMPLE_R0_4x4,
  kY2Y_YUV422toYUV422Fast_NORESAMPLE_H_Flip_4x4,
  kY2Y_YUV422toYUV422Fast_NORESAMPLE_V_Flip_4x4,
  kY2Y_YUV422toYUV422Fast_NORESAMPLE_R180_4x4,
  kY2Y_YUV422toYUV422Fast_NORESAMPLE_R90_4x4,
  kY2Y_YUV422toYUV422Fast_NORESAMPLE_R270_4x4,
  kY2Y_YUVtoYUV422Fast_NORESAMPLE_R0_4x4,
  kY2Y_YUVtoYUV422Fast_NORESAMPLE_H_Flip_4x4,
  kY2Y_YUVtoYUV422Fast_NORESAMPLE_V_Flip_4x4,
  kY2Y_YUVtoYUV422Fast_NORESAMPLE_R180_4x4,
  kY2Y_YUVtoYUV422Fast_NORESAMPLE_SwapXY_4x4,
  kY2Y_YUVtoYUV422Fast_NORESAMPLE_R90_4x4,
  kY2Y_YUVtoYUV422Fast_NORESAMPLE_R270_4x4,
  kY2Y_YUYVtoYUYVFast_N_RESAMPLE_R0_4x4,
  kY2YSlotCount
};

// Planar YUV members: (rect, source planes, destination planes, source
// pitches, destination pitches, source x and y divisors, destination x and y
// divisors (luma, chroma), row position, step x, step y, context).
typedef MVoid (*MPPPlanarFn)(const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3],
                             const MLong srcPitches[3], const MLong dstPitches[3], const MLong srcDivX[2],
                             const MLong srcDivY[2], const MLong dstDivX[2], const MLong dstDivY[2], MLong rowPos,
                             MLong stepX, MLong stepY, const MPPContext *ctx);
#define MPP_PLANAR_ARGS                                                                               \
  const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3], const MLong srcPitches[3], \
      const MLong dstPitches[3], const MLong srcDivX[2], const MLong srcDivY[2], const MLong dstDivX[2], \
      const MLong dstDivY[2], MLong rowPos, MLong stepX, MLong stepY, const MPPContext *ctx

enum MPPPlanarSlot {
  kPl_YUV_To_YUV_NOREAMPLE_ROTATE_Fast,
  kPl_I420_To_I422_Fast_NORESAMPLE_90,
  kPl_I420_To_I422_Fast_90,
  kPl_I420_To_I420_REAMPLE_NOROTATE_Fast,
  kPl_I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast,
  kPl_I422H_To_I422H_REAMPLE_NOROTATE_Fast,
  kPl_I422H_To_I422H_REAMPLE_NOROTATE_BILINEAR_Fast,
  kPl_I422V_To_I422V_REAMPLE_NOROTATE_Fast,
  kPl_I422V_To_I422V_REAMPLE_BILINEAR_NOROTATE_Fast,
  kPl_I444_To_I444_REAMPLE_NOROTATE_Fast,
  kPl_I444_To_I444_REAMPLE_BILINEAR_NOROTATE_Fast,
  kPlSlotCount
};

// To-YUYV members: (rect, source planes, destination planes, source pitches,
// destination pitches, row position, step x, step y, context).
typedef MVoid (*MPPToYuyvFn)(const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3],
                             const MLong srcPitches[3], const MLong dstPitches[3], MLong rowPos, MLong stepX,
                             MLong stepY, const MPPContext *ctx);
#define MPP_TOYUYV_ARGS                                                                               \
  const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3], const MLong srcPitches[3], \
      const MLong dstPitches[3], MLong rowPos, MLong stepX, MLong stepY, const MPPContext *ctx

// Per source (I420 = planar, RGB24, Gray) the same shapes in this order:
// 1x1 unit, 1x1 nearest, 2x2 unit plain, MLR, R180, SXY, R270, R90, 2x2
// nearest in the same six classes, 4x4 unit plain, 4x4 unit R90, 4x4 nearest
// plain (and for I420 4x4 nearest R90); then the four YUYV members.
enum MPPToYuyvSlot {
  kYv_I420_To_YUYV_NOREAMPLE_ROTATE_Fast,
  kYv_I420_To_YUYV_Fast,
  kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2,
  kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2_MLR,
  kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2_R180,
  kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2_SXY,
  kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2_R270,
  kYv_I420_To_YUYV_Fast_NORESAMPLE_2x2_R90,
  kYv_I420_To_YUYV_Fast_2x2,
  kYv_I420_To_YUYV_Fast_2x2_MLR,
  kYv_I420_To_YUYV_Fast_2x2_R180,
  kYv_I420_To_YUYV_Fast_2x2_SXY,
  kYv_I420_To_YUYV_Fast_2x2_R270,
  kYv_I420_To_YUYV_Fast_2x2_R90,
  kYv_I420toYUYVFast_NORESAMPLE,
  kYv_I420toYUYVFast_NORESAMPLE_90,
  kYv_I420toYUYVFast_RESAMPLE,
  kYv_I420toYUYVFast_RESAMPLE_90,
  kYv_RGB24_To_YUYV_NOREAMPLE_ROTATE_Fast,
  kYv_RGB24_To_YUYV_Fast,
  kYv_RGB24_To_YUYV_Fast_NORESAMPLE_2x2,
  kYv_RGB24_To_YUYV_Fast_NORESAMPLE_2x2_MLR,
  kYv_RGB24_To_YUYV_Fast_NORESAMPLE_2x2_R180,
  kYv_RGB24_To_YUYV_Fast_NORESAMPLE_2x2_SXY,
  kYv_RGB24_To_YUYV_Fast_NORESAMPLE_2x2_R270,
  kYv_RGB24_To_YUYV_Fast_NORESAMPLE_2x2_R90,
  kYv_RGB24_To_YUYV_Fast_2x2,
  kYv_RGB24_To_YUYV_Fast_2x2_MLR,
  kYv_RGB24_To_YUYV_Fast_2x2_R180,
  kYv_RGB24_To_YUYV_Fast_2x2_SXY,
  kYv_RGB24_To_YUYV_Fast_2x2_R270,
  kYv_RGB24_To_YUYV_Fast_2x2_R90,
  kYv_RGB24toYUYVFast_NORESAMPLE,
  kYv_RGB24toYUYVFast_NORESAMPLE_90,
  kYv_RGB24toYUYVFast_RESAMPLE,
  kYv_Gray_To_YUYV_NOREAMPLE_ROTATE_Fast,
  kYv_Gray_To_YUYV_Fast,
  kYv_Gray_To_YUYV_Fast_NORESAMPLE_2x2,
  kYv_Gray_To_YUYV_Fast_NORESAMPLE_2x2_MLR,
  kYv_Gray_To_YUYV_Fast_NORESAMPLE_2x2_R180,
  kYv_Gray_To_YUYV_Fast_NORESAMPLE_2x2_SXY,
  kYv_Gray_To_YUYV_Fast_NORESAMPLE_2x2_R270,
  kYv_Gray_To_YUYV_Fast_NORESAMPLE_2x2_R90,
  kYv_Gray_To_YUYV_Fast_2x2,
  kYv_Gray_To_YUYV_Fast_2x2_MLR,
  kYv_Gray_To_YUYV_Fast_2x2_R180,
  kYv_Gray_To_YUYV_Fast_2x2_SXY,
  kYv_Gray_To_YUYV_Fast_2x2_R270,
  kYv_Gray_To_YUYV_Fast_2x2_R90,
  kYv_GraytoYUYVFast_NORESAMPLE,
  kYv_GraytoYUYVFast_NORESAMPLE_90,
  kYv_GraytoYUYVFast_RESAMPLE,
  kYv_YUYVtoYUYVFast_NORESAMPLE,
  kYv_YUYVtoYUYVFast_NORESAMPLE_90,
  kYv_YUYVtoYUYVFast_NORESAMPLE_180,
  kYv_YUYVtoYUYVFast_NORESAMPLE_270,
  kYvSlotCount
};

// RGB-side members of the 24-bit and 16-bit families: (rect, source planes,
// destination planes, source pitches, destination pitches, row position,
// step x, step y, chroma shift x, chroma shift y, context).
typedef MVoid (*MPPRgbFn)(const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3],
                          const MLong srcPitches[3], const MLong dstPitches[3], MLong rowPos, MLong stepX,
                          MLong stepY, MLong shiftX, MLong shiftY, const MPPContext *ctx);
#define MPP_RGB_ARGS                                                                                  \
  const MRECT *rect, MByte *const srcPlanes[3], MByte *const dstPlanes[3], const MLong srcPitches[3], \
      const MLong dstPitches[3], MLong rowPos, MLong stepX, MLong stepY, MLong shiftX, MLong shiftY,  \
      const MPPContext *ctx

enum MPPRgb24Slot {
  kR24_YUV2RGBFast,
  kR24_YUV2RGBFast_NORESAMPLE,
  kR24_YUV2RGBFast_R8G8B8_Nearest,
  kR24_YUV2RGBFast_B8G8R8,
  kR24_YUV2RGBFast_NORESAMPLE_B8G8R8,
  kR24_YUV2RGBFast_B8G8R8_Nearest,
  kR24_RGB2YUVFast,
  kR24_RGB2YUVFast_NORESAMPLE,
  kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4,
  kR24_RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_2x2,
  kR24_RGB2RGBFast,
  kR24_RGB2RGBFast_RGB888_N_RESIZE_2x2,
  kR24_RGB2RGBFast_NORESAMPLE,
  kR24_RGB2RGBFast_RGB888_N_RESIZE,
  kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4,
  kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R0,
  kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL,
  kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_SwapXY,
  kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R270,
  kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R90,
  kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_R180,
  kR24_RGB2RGBFast_RGB888_N_RESIZE_4x4_HORIZONTAL,
  kR24_RGB2RGBFast_Nearest,
  kR24_BGR2RGBFast_RGB888_N_RESIZE_4x4,
  kR24SlotCount
};

// 32-bit members take the to-YUYV members' arguments.
typedef MPPToYuyvFn MPPRgb32Fn;
#define MPP_RGB32_ARGS MPP_TOYUYV_ARGS

enum MPPRgb32Slot {
  kR32_I420toRGB32_Fast,
  kR32_I420toRGB32_Fast_1x1,
  kR32_I420toRGB32_Fast_BilNear,
  kR32_I420toRGB32_Fast_90,
  kR32_I420toRGB32_Fast_NORESAMPLE,
  kR32_I420toRGB32_Fast_NORESAMPLE_90,
  kR32_RGB2RGBFast_RGBA_N_RESIZE_4x4,
  kR32_RGB32toRGB32_Fast_Resample_4x4,
  kR32_RGB32toYUYV_Fast_NORESAMPLE,
  kR32_RGB32toYUYV_Fast_NORESAMPLE_90,
  kR32_RGB32toYUYV_Fast_NORESAMPLE_270,
  kR32_RGB32toYUYV_Fast_NORESAMPLE_180,
  kR32_YUYVtoRGB32_Fast_NORESAMPLE,
  kR32SlotCount
};

enum MPPRgb16Slot {
  // YUV sources.
  kR16_YUV2RGBFast_NORESAMPLE_R5G6B5,
  kR16_YUV2RGBFast_NORESAMPLE_B5G6R5,
  kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4,
  kR16_YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither,
  kR16_YUV2RGBFast_NORESAMPLE_B5G6R5_4x4,
  kR16_YUV2RGBFast_R5G6B5_Nearest,
  kR16_YUV2RGBFast_B5G6R5_Nearest,
  kR16_YUV2RGBFast_R5G6B5,
  kR16_YUV2RGBFast_B5G6R5,
  kR16_NV21_To_RGB565_NoResample_2x2,
  kR16_NV21_To_RGB565_NoResample_4x4,
  kR16_NV21_To_RGB565_NoResample_2x2_Dither,
  kR16_NV21_To_RGB565_NoResample_2x2_R270,
  kR16_NV21_To_RGB565_NoResample_4x4_R270,
  kR16_NV21_To_RGB565_NoResample_2x2_R270_Dither,
  // RGB sources.
  kR16_RGB888Fast_NORESAMPLE_R5G6B5,
  kR16_RGB888Fast_NORESAMPLE_R5G6B5_Dither,
  kR16_RGB888Fast_R5G6B5,
  kR16_RGB888Fast_R5G6B5_Resample,
  kR16_RGB888Fast_R5G6B5_Resample_4x4,
  kR16_BGR888Fast_R5G6B5_Resample_4x4,
  kR16_RGB888Fast_R5G6B5_Resample_BILINEAR_2x2,
  kR16_RGB2RGBFast_NORESAMPLE_R5G6B5,
  kR16_RGB2RGBFast_NORESAMPLE_R5G6B5_2x2_R90,
  kR16_RGB2RGBFast_R5G6B5_N_Resize,
  kR16_RGB2RGBFast_R5G6B5_N_RESIZE_4x4,
  kR16_RGB2RGBFast_R5G6B5,
  kR16_RGB2RGBFast_R5G6B5_BILINAR_RESIZE_2x2,
  kR16_RGB2RGBFast_R5G6B5_Nearest,
  kR16_RGB2YUVFast_NORESAMPLE_R5G6B5,
  kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2,
  kR16_RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4,
  kR16_RGB2YUVFast_R5G6B5,
  kR16SlotCount
};

// What a selector decided: the member slot (or -1, not the family's band)
// and the extra word the member takes.
struct MPPSlotChoice {
  int slot;
  MLong order;
};

// The variant table of one handle (one per instance context).
// The horizontal pass of the bilinear row variants (bilinear_rows.h): a
// source row across a pass's columns into 16-bit values.
struct MPPAcrossPlan;
typedef MVoid (*MPPAcrossFn)(const MByte *row, const MPPAcrossPlan *plan, int16_t *out);

struct MPPFastKernels {
  MPPAcrossFn across;
  MPPYuv2YuvFn yuv2yuv[kY2YSlotCount];
  MPPPlanarFn planar[kPlSlotCount];
  MPPToYuyvFn toYuyv[kYvSlotCount];
  MPPRgbFn rgb24[kR24SlotCount];
  MPPRgb32Fn rgb32[kR32SlotCount];
  MPPRgbFn rgb16[kR16SlotCount];
};

// Fills the table: C references, then the variants `cpuFeatures`
// (qm::CpuFeature bits) allows.
MVoid MPPFillFastKernels(MPPFastKernels *table, MDWord cpuFeatures);

// Per family: the C members, and each instruction set's variants.
MVoid Yuv2YuvFillC(MPPFastKernels *table);
MVoid PlanarYuvFillC(MPPFastKernels *table);
// Row variants of the bilinear cell members (plain C, installed with any
// vector unit; the halving vector variants fall back to them).
MVoid PlanarBilinearRowsFill(MPPFastKernels *table);
MVoid PlanarBilinearRows(MPP_PLANAR_ARGS);
MVoid BilinearRowsFillAvx2(MPPFastKernels *table);
MVoid BilinearRowsFillNeon(MPPFastKernels *table);
MVoid ToYuyvFillC(MPPFastKernels *table);
// The vector variants of the three YUV-destination families.
MVoid YuvFamiliesFillSse2(MPPFastKernels *table);
MVoid YuvFamiliesFillAvx2(MPPFastKernels *table);
MVoid YuvFamiliesFillNeon(MPPFastKernels *table);

// The C members that vector variants fall back to.
MVoid NV21toI420Fast_NORESAMPLE_R0_4x4(MPP_YUV2YUV_ARGS);
MVoid YUVtoNV21Fast_NORESAMPLE_R0_4x4(MPP_YUV2YUV_ARGS);
MVoid YUYVtoI420Fast_NORESAMPLE_R0_4x4(MPP_YUV2YUV_ARGS);
MVoid NV21VtoI420Fast_NORESAMPLE_R270_4x4(MPP_YUV2YUV_ARGS);
MVoid NV21VtoI420Fast_NORESAMPLE_R270_2x2(MPP_YUV2YUV_ARGS);
MVoid NV21toNV21Fast_NORESAMPLE_R90_4x4(MPP_YUV2YUV_ARGS);
MVoid NV21toNV21Fast_NORESAMPLE_R270_4x4(MPP_YUV2YUV_ARGS);
MVoid I420toYUYVFast_NORESAMPLE(MPP_TOYUYV_ARGS);
MVoid YUV_To_YUV_NOREAMPLE_ROTATE_Fast(MPP_PLANAR_ARGS);
MVoid I420_To_I420_REAMPLE_NOROTATE_Fast(MPP_PLANAR_ARGS);
MVoid I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast(MPP_PLANAR_ARGS);
MVoid Rgb24FillC(MPPFastKernels *table);
MVoid Rgb32FillC(MPPFastKernels *table);
MVoid Rgb16FillC(MPPFastKernels *table);  // calls Rgb16RgbSourcesFillC
MVoid Rgb16RgbSourcesFillC(MPPFastKernels *table);
// The RGB-side families' vector variants.
MVoid RgbFamiliesFillAvx2(MPPFastKernels *table);  // calls the three below
MVoid RgbNearestFillAvx2(MPPFastKernels *table);
MVoid RgbBilinearFillAvx2(MPPFastKernels *table);
MVoid RgbToYuvFillAvx2(MPPFastKernels *table);
MVoid RgbFamiliesFillNeon(MPPFastKernels *table);  // calls the three below
MVoid RgbNearestFillNeon(MPPFastKernels *table);
MVoid RgbBilinearFillNeon(MPPFastKernels *table);
MVoid RgbToYuvFillNeon(MPPFastKernels *table);

// The selectors' decisions, without running anything.
MPPSlotChoice YUV2YUV_FastSlot(const MRECT *rect, const MPPContext *ctx);
MPPSlotChoice I420_To_I422_FastSlot(const MRECT *rect, const MPPContext *ctx);
MPPSlotChoice YUV_YUV_C_FASTSlot(const MRECT *rect, const MPPContext *ctx);
MPPSlotChoice ANY_ANY_C_FAST_R8G8B8Slot(const MRECT *rect, const MPPContext *ctx);
MPPSlotChoice YUV_RGB32_C_FASTSlot(const MRECT *rect, const MPPContext *ctx);
MPPSlotChoice YUYV_RGB32_FASTSlot(const MRECT *rect, const MPPContext *ctx);
MPPSlotChoice ANY_ANY_C_FAST_R5G6B5Slot(const MRECT *rect, const MPPContext *ctx);

#endif
