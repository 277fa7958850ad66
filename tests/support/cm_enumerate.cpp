// cm_enumerate.cpp - one enumeration of a component manager's components.
#include "support/cm_enumerate.h"

#include <gtest/gtest.h>

namespace qmtest {

// Collects the components in the order the manager yields them; last must not be null and receives
// the result of the final Next call.
std::vector<_tagComponentInfo> EnumerateComponents(hQMCM mgr, MRESULT *last) {
  std::vector<_tagComponentInfo> seen;
  MHandle e = MNull;
  EXPECT_EQ(QMCM_EnumComponentStart(mgr, &e), QM_OK);
  _tagComponentInfo info;
  MRESULT rc;
  // The cap ends a runaway enumeration: with 100 entries held, one more successful Next is dropped
  // and last reads QM_OK instead of a stopping code.
  while ((rc = QMCM_EnumComponentNext(mgr, e, &info)) == QM_OK && seen.size() < 100)
    seen.push_back(info);
  *last = rc;
  EXPECT_EQ(QMCM_EnumComponentEnd(mgr, e), QM_OK);
  return seen;
}

}  // namespace qmtest
