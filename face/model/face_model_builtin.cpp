/*
 * face_model_builtin.cpp - the built-in face model: the trained face
 * cascade (tools/cascade_trainer, face/data/afFaceModelTable.md) embedded
 * from face/data/afFaceModelTable.bin. Its licence notice ships in
 * licenses/face-model-trained.txt.
 */
#include "face/model/face_cascade.h"

extern const unsigned char qm_embedded_afFaceModelTable[];
extern const unsigned int qm_embedded_afFaceModelTable_size;

const MByte *fpaf_BuiltinFaceModelTable(MDWord *bytes) {
  if (bytes) *bytes = qm_embedded_afFaceModelTable_size;
  return qm_embedded_afFaceModelTable;
}

FaceCascade *fpaf_LoadBuiltinFaceCascade(MHandle mem, MLong scaleCount, MRESULT *status) {
  return fpaf_LoadLUTHidCascade(mem, qm_embedded_afFaceModelTable,
                                qm_embedded_afFaceModelTable_size, scaleCount, status);
}
