// result_filter.h - the status filter of the public image functions: each
// operation keeps a constant list of the codes it may return, and every other
// code becomes the list's first entry.
#ifndef QM_IMAGING_RESULT_FILTER_H
#define QM_IMAGING_RESULT_FILTER_H

#include "qmcomdef.h"

// 0 for 0; the code when it is one of the first count entries; otherwise
// list[0] (also for count 0).
MDWord MdUtilConvertErrorCode(MDWord code, const MDWord *list, MDWord count);

// The filter over a whole constant list.
template <MDWord N>
inline MRESULT FilterResult(MRESULT code, const MDWord (&list)[N]) {
  return static_cast<MRESULT>(MdUtilConvertErrorCode(static_cast<MDWord>(code), list, N));
}

#endif  // QM_IMAGING_RESULT_FILTER_H
