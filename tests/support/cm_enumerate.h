// cm_enumerate.h - every component a component manager enumerates, for the
// component and plug-in manager tests.
#ifndef QM_TESTS_SUPPORT_CM_ENUMERATE_H
#define QM_TESTS_SUPPORT_CM_ENUMERATE_H

#include <vector>

#include "qmcm.h"

namespace qmtest {

// Runs one enumeration from start to end (both must succeed) and gives the
// components in the order met; *last is the code that ended it. At most 100
// components are taken, so that an enumeration that never ends cannot hang
// the test.
std::vector<_tagComponentInfo> EnumerateComponents(hQMCM mgr, MRESULT *last);

}  // namespace qmtest

#endif
