// wrapped_codec.h - one of the library's codec components behind a
// recording shell: every call is forwarded to the real component, the
// Scanlines calls and the JPEG qualities set are recorded, and a Scanlines
// call can be made to fail or to report a short band. Registered under the
// real component's id, it lets a test see what an operation asked of its
// decoder or encoder and break it midway.
#ifndef QM_TESTS_SUPPORT_WRAPPED_CODEC_H
#define QM_TESTS_SUPPORT_WRAPPED_CODEC_H

#include <vector>

#include "qmcodec.h"

namespace qmtest {

struct WrapPlan {
  QMCMCreateFn create = nullptr;  // the real constructor
  // Scanlines call number k (counted from 0 over every component of the
  // plan) fails with failResult before reaching the component.
  long failScanAt = -1;
  MRESULT failResult = QM_ERR_FAILED;
  // Call number k reports one row fewer than the component delivered.
  long shortScanAt = -1;

  std::vector<MLong> scanRows;   // rows asked by each Scanlines call
  std::vector<MLong> qualities;  // values set to CODEC_PROP_JPEG_QUALITY
  std::vector<MLong> outSizes;   // encoders: bytes in the stream when destroyed
  int created = 0;
  bool encoder = false;          // set by RegisterWrapped from the main type
};

// Registers the plan's shell under the id, main type, sub type and priority
// given (slot 0 to 3; the manager keeps the plan's address as global data).
MRESULT RegisterWrapped(hQMCM mgr, int slot, MDWord id, MDWord mainType, MDWord subType, MDWord priority,
                        WrapPlan *plan);

}  // namespace qmtest

#endif
