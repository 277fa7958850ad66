// The status filter of the public image functions.
#include "imaging/result_filter.h"

MDWord MdUtilConvertErrorCode(MDWord code, const MDWord *list, MDWord count) {
  if (code == 0) return 0;
  for (MDWord i = 0; i < count; ++i)
    if (list[i] == code) return code;
  return list[0];
}
