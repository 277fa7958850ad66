// The JPEG resize to a byte budget: a JPEG re-encoded at a new size and at
// the highest quality of a coarse grid whose output fits the budget. Small
// pictures are decoded once and encoded at 90, 80, ... until one fits;
// larger ones are estimated on a half-size version first, and the final
// encodes stream the picture 16 rows at a time from that estimate + 10 down
// in steps of 5.
#include "imaging/file_resize.h"
#include "imaging/result_filter.h"
#include "platform/safe_replace.h"
#include "qmcodec.h"
#include "qmimgfile.h"

namespace {

using qmresize::kLowestQuality;
using qmresize::s_CodecFileByLine;
using qmresize::s_GetFitQuality;

const MDWord g_dwFileResizeReturn[] = {QM_ERR_BAD_ARG, QM_ERR_NO_MEMORY, QM_ERR_UNSUPPORTED, 0x1001,
                                       QM_ERR_OPEN,    QM_ERR_SEEK,      QM_ERR_READ,        QM_ERR_WRITE};

// Raw pictures up to this many bytes are searched directly.
constexpr MInt64 kDirectSearchBytes = 204800;
constexpr MLong kTopQuality = 90;

MRESULT s_MdAutoResize(hQMCM mgr, HMSTREAM source, MLong width, MLong height, MLong budget, HMSTREAM target) {
  MDWord type = 0, size[2] = {0, 0}, depth = 0;
  MRESULT res = MdUtilsGetImgInfo(source, &type, size, &depth);
  if (res != QM_OK) return res;
  MStreamSeek(source, STREAM_BEGIN, 0);
  if (type != FILETYPE_JPEG) return QM_ERR_BAD_ARG;
  if (budget <= 0) return s_CodecFileByLine(mgr, source, target, width, height, kTopQuality);
  const MInt64 raw = static_cast<MInt64>(depth / 8) * size[0] * size[1];
  if (raw <= kDirectSearchBytes)
    return s_GetFitQuality(mgr, source, target, width, height, budget, 1, 1, kTopQuality, MNull);
  // The estimate on a quarter of the area; when even 40 is too big there,
  // 40 is tried on the whole picture.
  MLong estimate = 0;
  res = s_GetFitQuality(mgr, source, MNull, width, height, budget, 2, 2, kTopQuality, &estimate);
  if (res == QM_ERR_BAD_ARG) res = s_GetFitQuality(mgr, source, MNull, width, height, budget, 1, 1, kLowestQuality, &estimate);
  if (res != QM_OK) return res;
  MLong quality = estimate >= kTopQuality ? estimate : estimate + 10 > kTopQuality ? kTopQuality : estimate + 10;
  // The first trial's picture serves the later ones (when it can be held).
  qmresize::HeldPicture held;
  for (; quality >= kLowestQuality; quality -= 5) {
    HMSTREAM trial = qmresize::OpenTrialStream();
    if (trial == MNull) return QM_ERR_NO_MEMORY;
    res = qmresize::TranscodeTrial(mgr, source, trial, width, height, quality, &held);
    const MLong n = MStreamGetSize(trial);
    if (res == QM_OK && n <= budget) res = MdUtilCopyStream(trial, target);
    MStreamClose(trial);
    if (res != QM_OK || n <= budget) return res;
  }
  return QM_ERR_BAD_ARG;
}

bool BadArgs(hQMCM mgr, const MVoid *source, const MVoid *target, MLong width, MLong height) {
  return mgr == MNull || source == MNull || target == MNull || width < 1 || height < 1;
}

}  // namespace

QM_API MRESULT MdFileResizeStream(hQMCM hMgr, HMSTREAM hSource, MLong lWidth, MLong lHeight, MLong lBudget,
                                  HMSTREAM hTarget) {
  if (BadArgs(hMgr, hSource, hTarget, lWidth, lHeight)) return QM_ERR_BAD_ARG;
  return FilterResult(s_MdAutoResize(hMgr, hSource, lWidth, lHeight, lBudget, hTarget), g_dwFileResizeReturn);
}

// The target is written beside itself and renamed over it only when
// complete: a source that is not a JPEG creates nothing, any failure leaves
// an existing file byte for byte, and the source may be the target.
QM_API MRESULT MdFileResize(hQMCM hMgr, const MChar *pszSource, MLong lWidth, MLong lHeight, MLong lBudget,
                            const MChar *pszTarget) {
  if (BadArgs(hMgr, pszSource, pszTarget, lWidth, lHeight)) return QM_ERR_BAD_ARG;
  HMSTREAM source = MStreamOpenFromFileS(pszSource, 1);
  if (source == MNull) return QM_ERR_OPEN;
  QMSafeReplace sr;
  HMSTREAM target = MNull;
  if (QMSafeReplaceBegin(&sr, pszTarget, &target) != QM_OK) {
    MStreamClose(source);
    return QM_ERR_WRITE;
  }
  MRESULT res = s_MdAutoResize(hMgr, source, lWidth, lHeight, lBudget, target);
  MStreamClose(source);
  if (res == QM_OK) res = QMSafeReplaceCommit(&sr);
  else QMSafeReplaceAbort(&sr);
  return FilterResult(res, g_dwFileResizeReturn);
}
