// Timestamp and mutex entry points. The library runs on the caller's thread,
// keeps no clock and takes no locks, so each of these returns at once.
#include "qmmem.h"

extern "C" {
QM_API MVoid MGetCurTimeStamp(MVoid) {}
QM_API MVoid MMutexCreate(MVoid) {}
QM_API MVoid MMutexLock(MVoid) {}
QM_API MVoid MMutexUnlock(MVoid) {}
QM_API MVoid MMutexDestroy(MVoid) {}
}
