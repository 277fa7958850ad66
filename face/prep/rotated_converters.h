// rotated_converters.h - the rotated converters of search mode 4: each fills
// grayImage, regionU and regionV from the frame in inputImage along the
// 45-degree walk of its direction. M<layout>2I420R45NN follows direction 1
// (grid turned clockwise, the A span tables), M<layout>2I420RN45NN direction
// 0 (counter-clockwise, the B tables). Each takes the level's Q10 zoom and
// its span table; samples are the pixels that contain the walk positions.
//
// The YUV422 and YUV420 groups give their converters the same names, so each
// group keeps its pair in a namespace of its own.
#ifndef QM_FACE_PREP_ROTATED_CONVERTERS_H
#define QM_FACE_PREP_ROTATED_CONVERTERS_H

#include "face/core/face_context.h"
#include "face/prep/prep_family.h"
#include "qmcomdef.h"

namespace qm_face {

void MBGR5652I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MBGR5652I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MRGB5652I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MRGB5652I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MBGR242I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MBGR242I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MRGB242I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MRGB242I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MBGR322I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MBGR322I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MUYVY2I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MUYVY2I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MNEGUYVY2I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MNEGUYVY2I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MLPYUV4202I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MLPYUV4202I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MLPYIUV4202I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MLPYIUV4202I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);

namespace yuv422 {
void MYUYV2I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MYUYV2I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
}  // namespace yuv422

namespace yuv420 {
void MYUYV2I420R45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
void MYUYV2I420RN45NN(FaceEngineContext *ctx, MLong zoomQ10, const MByte *spans);
}  // namespace yuv420

}  // namespace qm_face

#endif
