// codec_lookup.cpp - the codec sub type of a file-type flag and the lookup
// of the components that serve a main and sub type, best first.
#include "imaging/codec_lookup.h"

namespace {

// Maps a file-type flag to a codec sub type and finds the components that serve a wanted type.
// MdUtilsFindCodecComponents walks the manager's enumeration, keeps the first kMaxCandidates
// records that Matches accepts, sorts them by rising priority and writes their ids from the end,
// so the highest priority comes first.
constexpr MLong kMaxCandidates = 10;

struct SubTypeRow {
  MDWord fileType;
  MDWord subType;
};

constexpr SubTypeRow kSubTypes[] = {
    {FILETYPE_BMP, CODEC_SUBTYPE_BMP},   {FILETYPE_JPEG, CODEC_SUBTYPE_JPEG},
    {FILETYPE_GIF, CODEC_SUBTYPE_GIF},   {FILETYPE_PNG, CODEC_SUBTYPE_PNG},
    {FILETYPE_WBMP, CODEC_SUBTYPE_WBMP}, {FILETYPE_TIFF, CODEC_SUBTYPE_TIFF},
    {FILETYPE_SWF, CODEC_SUBTYPE_SWF},   {FILETYPE_SVG, CODEC_SUBTYPE_SVG},
    {FILETYPE_ICO, CODEC_SUBTYPE_ICO},   {FILETYPE_MBITMAP, CODEC_SUBTYPE_MBITMAP},
};

void Swap(_tagComponentInfo *a, _tagComponentInfo *b) {
  _tagComponentInfo t = *a;
  *a = *b;
  *b = t;
}

// The top byte of wanted is the main type and the low 16 bits the sub type; bits 16 to 23 are
// ignored.
bool Matches(const _tagComponentInfo &info, MDWord wanted) {
  return info.dwMainType == (wanted & 0xFF000000u) &&
         (info.dwSubType == (wanted & 0xFFFFu) || info.dwSubType == QMCM_SUBTYPE_ANY);
}

}  // namespace

QM_API MDWord GetCodecSubType(MDWord fileType) {
  for (const SubTypeRow &row : kSubTypes) {
    if (row.fileType == fileType) return row.subType;
  }
  return 0;
}

MVoid DoQuickSort(_tagComponentInfo *records, MLong left, MLong right) {
  while (left < right) {
    // The pivot moves with the swaps and ends at i: 5, 2, 8 becomes 2, 5, 8 with i = 1. The left
    // part recurses and the loop takes the right.
    const MDWord p = records[left].dwPriority;
    MLong i = left;
    MLong j = right;
    for (;;) {
      while (j > i && records[j].dwPriority >= p) --j;
      if (j == i) break;
      Swap(&records[i], &records[j]);
      while (i < j && records[i].dwPriority <= p) ++i;
      if (i == j) break;
      Swap(&records[i], &records[j]);
    }
    DoQuickSort(records, left, i - 1);
    left = i + 1;
  }
}

QM_API MRESULT MdUtilsFindCodecComponents(hQMCM hMgr, MDWord dwWanted, MDWord *pIDs, MLong lCapacity) {
  if (hMgr == MNull || (pIDs == MNull && lCapacity > 0)) return QM_ERR_BAD_ARG;
  _tagComponentInfo found[kMaxCandidates];
  MLong count = 0;
  MHandle hEnum = MNull;
  MRESULT res = QMCM_EnumComponentStart(hMgr, &hEnum);
  while (res == QM_OK && count < kMaxCandidates) {
    _tagComponentInfo info = {};
    res = QMCM_EnumComponentNext(hMgr, hEnum, &info);
    if (res == QM_OK && Matches(info, dwWanted)) found[count++] = info;
  }
  QMCM_EnumComponentEnd(hMgr, hEnum);
  if (count == 0) return QM_ERR_NO_CODEC;
  DoQuickSort(found, 0, count - 1);
  MLong written = 0;
  // Slots beyond the matches stay untouched, so FirstEncoder zeroes its array beforehand.
  for (MLong k = count - 1; k >= 0 && written < lCapacity; --k) pIDs[written++] = found[k].dwID;
  return QM_OK;
}
