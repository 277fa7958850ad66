// QDK_DArray: elements stored by value, copied in and out as bytes.
#include "qdkarray.h"

#include <string.h>

#include "qmmem.h"

namespace {

// Does no range check. Callers also pass the count itself to get the address just past the last
// element; index 3 of 12-byte elements lies at offset 36.
MByte *ElemAt(QDK_DArray *a, MLong i) {
  return static_cast<MByte *>(a->pBuffer) + static_cast<size_t>(i) * a->dwElemSize;
}

MLong CountOf(const QDK_DArray *a) { return a->lUpperBound + 1; }

bool IsValid(const QDK_DArray *a, MLong i) { return i >= 0 && i <= a->lUpperBound; }

// Capacity step for a full array, keyed to the current capacity.
MInt64 GrowthStep(MLong capacity) {
  // Starting from nothing, an array that is filled one element at a time goes through capacities
  // 32, 64, 96 and 416. Each step is a multiple of 8, so SetCapacity's rounding adds nothing to
  // it.
  if (capacity <= 64) return 32;
  if (capacity <= 1024) return 320;
  if (capacity <= 5120) return 1024;
  if (capacity <= 20480) return 512;
  if (capacity <= 204800) return 128;
  return 32;
}

MRESULT SetCapacity(QDK_DArray *a, MInt64 n);

// Grows the array so that one more element fits, keeping an element that the
// caller passed from inside the buffer valid across the resize.
MRESULT GrowForOne(QDK_DArray *a, const MVoid **elem) {
  const MByte *p = static_cast<const MByte *>(*elem);
  const MByte *buf = static_cast<const MByte *>(a->pBuffer);
  // The test spans the whole allocation, not just the elements in use. Only the offset outlives a
  // resize, since reallocation may move the buffer.
  const bool inside = buf != MNull && p >= buf &&
                      p < buf + static_cast<size_t>(a->lCapacity) * a->dwElemSize;
  const size_t offset = inside ? static_cast<size_t>(p - buf) : 0;
  const MRESULT rc = QDK_DArrayGrow(a, -1);
  if (rc == QM_OK && inside) *elem = static_cast<const MByte *>(a->pBuffer) + offset;
  return rc;
}

// Sets the room, never the count. Zero is accepted only for an empty array, whose buffer is then
// given back; a request below the count is refused so that no element is cut off.
MRESULT SetCapacity(QDK_DArray *a, MInt64 n) {
  const MLong count = CountOf(a);
  if (count == 0 && n == 0) {
    MMemFree(a->hMemoryMgr, a->pBuffer);
    a->pBuffer = MNull;
    a->lCapacity = 0;
    return QM_OK;
  }
  if (n <= 0 || n < count) return QM_ERR_BAD_ARG;
  // Rounds up to a multiple of 8: 10 becomes 16, and 16 stays 16.
  const MInt64 m = (n + 7) & ~static_cast<MInt64>(7);
  if (m <= count || m == a->lCapacity) return QM_OK;
  // Worked out in 64 bits so the limits can be checked before the cast to the allocator's 32-bit
  // size.
  const MInt64 bytes = m * a->dwElemSize;
  if (m > INT32_MAX || bytes > static_cast<MInt64>(UINT32_MAX)) return QM_ERR_NO_MEMORY;
  MVoid *p = MMemRealloc(a->hMemoryMgr, a->pBuffer, static_cast<MDWord>(bytes));
  // Pointer and capacity change only after success, so a failed resize leaves the array's fields
  // as they were.
  if (p == MNull) return QM_ERR_NO_MEMORY;
  a->pBuffer = p;
  a->lCapacity = static_cast<MLong>(m);
  return QM_OK;
}

} // namespace

extern "C" {

QM_API MRESULT QDK_DArrayCreate(MDWord dwElemSize, MHandle hMemoryMgr, QDK_DArray **ppArray) {
  // Element sizes must be non-zero multiples of 4.
  if (ppArray == MNull || dwElemSize == 0 || (dwElemSize & 3) != 0) return QM_ERR_BAD_ARG;
  QDK_DArray *a = static_cast<QDK_DArray *>(MMemAlloc(hMemoryMgr, sizeof(QDK_DArray)));
  if (a == MNull) return QM_ERR_NO_MEMORY;
  a->pBuffer = MNull;
  a->lCapacity = 0;
  // An upper bound of -1 means empty. No buffer exists until the first growth.
  a->lUpperBound = -1;
  a->dwElemSize = dwElemSize;
  a->hMemoryMgr = hMemoryMgr;
  *ppArray = a;
  return QM_OK;
}

QM_API MRESULT QDK_DArrayDestroy(QDK_DArray *pArray) {
  if (pArray == MNull) return QM_ERR_BAD_ARG;
  // Read out first, because the record that holds the handle is itself freed.
  MHandle h = pArray->hMemoryMgr;
  MMemFree(h, pArray->pBuffer);
  MMemFree(h, pArray);
  return QM_OK;
}

// Drops the elements but keeps the buffer for reuse; QDK_DArraySetSize with 0 afterwards releases
// it.
QM_API MRESULT QDK_DArrayRemoveAll(QDK_DArray *pArray) {
  if (pArray == MNull) return QM_ERR_BAD_ARG;
  pArray->lUpperBound = -1;
  return QM_OK;
}

QM_API MRESULT QDK_DArrayIsValidIndex(QDK_DArray *pArray, MLong lIndex, MBool *pbValid) {
  if (pArray == MNull || pbValid == MNull) return QM_ERR_BAD_ARG;
  *pbValid = IsValid(pArray, lIndex) ? MTrue : MFalse;
  return QM_OK;
}

QM_API MRESULT QDK_DArrayGetBuffer(QDK_DArray *pArray, MVoid **ppBuffer) {
  if (pArray == MNull || ppBuffer == MNull) return QM_ERR_BAD_ARG;
  *ppBuffer = pArray->pBuffer;
  return QM_OK;
}

QM_API MRESULT QDK_DArrayGetUpperBound(QDK_DArray *pArray, MLong *plUpperBound) {
  if (pArray == MNull || plUpperBound == MNull) return QM_ERR_BAD_ARG;
  *plUpperBound = pArray->lUpperBound;
  return QM_OK;
}

QM_API MRESULT QDK_DArrayGetCount(QDK_DArray *pArray, MLong *plCount) {
  if (pArray == MNull || plCount == MNull) return QM_ERR_BAD_ARG;
  *plCount = CountOf(pArray);
  return QM_OK;
}

// An index out of range still returns QM_OK, with a null element, so callers must test the
// pointer. It points into the buffer: growth can invalidate it, and an insertion or removal can
// put another element there.
QM_API MRESULT QDK_DArrayGetAt(QDK_DArray *pArray, MLong lIndex, MVoid **ppElem) {
  if (pArray == MNull || ppElem == MNull) return QM_ERR_BAD_ARG;
  *ppElem = MNull;
  if (IsValid(pArray, lIndex)) *ppElem = ElemAt(pArray, lIndex);
  return QM_OK;
}

QM_API MRESULT QDK_DArraySetAt(QDK_DArray *pArray, MLong lIndex, const MVoid *pElem) {
  if (pArray == MNull || pElem == MNull) return QM_ERR_BAD_ARG;
  // An index out of range is ignored without an error.
  if (IsValid(pArray, lIndex)) memmove(ElemAt(pArray, lIndex), pElem, pArray->dwElemSize);
  return QM_OK;
}

QM_API MRESULT QDK_DArrayAdd(QDK_DArray *pArray, const MVoid *pElem, MLong *plIndex) {
  if (pArray == MNull || pElem == MNull) return QM_ERR_BAD_ARG;
  const MRESULT rc = GrowForOne(pArray, &pElem);
  if (rc != QM_OK) {
    if (plIndex != MNull) *plIndex = -1;
    return rc;
  }
  const MLong index = CountOf(pArray);
  // The new element may come from this same array; GrowForOne has already redirected pElem if the
  // buffer moved.
  memmove(ElemAt(pArray, index), pElem, pArray->dwElemSize);
  pArray->lUpperBound = index;
  if (plIndex != MNull) *plIndex = index;
  return QM_OK;
}

// An index equal to the count is allowed and appends.
QM_API MRESULT QDK_DArrayInsertAt(QDK_DArray *pArray, MLong lIndex, const MVoid *pElem) {
  if (pArray == MNull || pElem == MNull || lIndex < 0 || lIndex > CountOf(pArray)) {
    return QM_ERR_BAD_ARG;
  }
  const MRESULT rc = GrowForOne(pArray, &pElem);
  if (rc != QM_OK) return rc;
  const MLong count = CountOf(pArray);
  const MDWord size = pArray->dwElemSize;
  // An element taken from the part that moves is set aside first.
  const MByte *src = static_cast<const MByte *>(pElem);
  MVoid *hold = MNull;
  // True when any byte of the source overlaps the elements in use. The shift below could otherwise
  // overwrite it before it is copied.
  if (src + size > ElemAt(pArray, 0) && src < ElemAt(pArray, count)) {
    hold = MMemAlloc(pArray->hMemoryMgr, size);
    if (hold == MNull) return QM_ERR_NO_MEMORY;
    memcpy(hold, src, size);
    src = static_cast<const MByte *>(hold);
  }
  // Inserting at 1 among 4 elements moves elements 1 to 3 up to 2 to 4; at the end, zero bytes
  // move.
  memmove(ElemAt(pArray, lIndex + 1), ElemAt(pArray, lIndex), static_cast<size_t>(count - lIndex) * size);
  memcpy(ElemAt(pArray, lIndex), src, size);
  MMemFree(pArray->hMemoryMgr, hold);
  pArray->lUpperBound = count;
  return QM_OK;
}

QM_API MRESULT QDK_DArrayRemoveAt(QDK_DArray *pArray, MLong lIndex, MLong lCount) {
  if (pArray == MNull || !IsValid(pArray, lIndex) || lCount < 1) return QM_ERR_BAD_ARG;
  // Added in 64 bits, so a huge lCount cannot wrap past the range check.
  const MInt64 end = static_cast<MInt64>(lIndex) + lCount;
  const MLong count = CountOf(pArray);
  if (end > count) return QM_ERR_BAD_ARG;
  // Removing 2 at index 1 of 5 gives end 3: elements 3 and 4 move to 1 and 2, and the upper bound
  // drops from 4 to 2. The capacity stays.
  memmove(ElemAt(pArray, lIndex), ElemAt(pArray, static_cast<MLong>(end)),
          static_cast<size_t>(count - end) * pArray->dwElemSize);
  pArray->lUpperBound -= lCount;
  return QM_OK;
}

QM_API MRESULT QDK_DArrayMoveElement(QDK_DArray *pArray, MLong lFrom, MLong lTo, MBool *pbDone) {
  if (pArray == MNull || !IsValid(pArray, lFrom) || !IsValid(pArray, lTo) || lFrom == lTo) {
    return QM_ERR_BAD_ARG;
  }
  const MDWord size = pArray->dwElemSize;
  MVoid *hold = MMemAlloc(pArray->hMemoryMgr, size);
  if (hold == MNull) return QM_ERR_NO_MEMORY;
  memcpy(hold, ElemAt(pArray, lFrom), size);
  // Elements between the two positions shift by one to close the gap. With A B C D, moving 0 to 2
  // gives B C A D, and moving 3 to 1 gives A D B C.
  if (lFrom < lTo) {
    memmove(ElemAt(pArray, lFrom), ElemAt(pArray, lFrom + 1), static_cast<size_t>(lTo - lFrom) * size);
  } else {
    memmove(ElemAt(pArray, lTo + 1), ElemAt(pArray, lTo), static_cast<size_t>(lFrom - lTo) * size);
  }
  memcpy(ElemAt(pArray, lTo), hold, size);
  MMemFree(pArray->hMemoryMgr, hold);
  if (pbDone != MNull) *pbDone = MTrue;
  return QM_OK;
}

QM_API MRESULT QDK_DArraySwapElement(QDK_DArray *pArray, MLong lFirst, MLong lSecond, MBool *pbDone) {
  if (pArray == MNull || !IsValid(pArray, lFirst) || !IsValid(pArray, lSecond) || lFirst == lSecond) {
    return QM_ERR_BAD_ARG;
  }
  const MDWord size = pArray->dwElemSize;
  MVoid *hold = MMemAlloc(pArray->hMemoryMgr, size);
  // The only step that can fail after the argument checks, and it comes before either element is
  // touched.
  if (hold == MNull) return QM_ERR_NO_MEMORY;
  memcpy(hold, ElemAt(pArray, lFirst), size);
  memcpy(ElemAt(pArray, lFirst), ElemAt(pArray, lSecond), size);
  memcpy(ElemAt(pArray, lSecond), hold, size);
  MMemFree(pArray->hMemoryMgr, hold);
  if (pbDone != MNull) *pbDone = MTrue;
  return QM_OK;
}

QM_API MRESULT QDK_DArrayFind(QDK_DArray *pArray, const MVoid *pKey, MLong *plIndex) {
  if (pArray == MNull || pKey == MNull) return QM_ERR_BAD_ARG;
  MLong found = -1;
  for (MLong i = 0; i <= pArray->lUpperBound; ++i) {
    // Compares whole elements byte by byte, so padding inside a record counts too. The first match
    // wins; no match gives index -1 with QM_OK.
    if (memcmp(ElemAt(pArray, i), pKey, pArray->dwElemSize) == 0) {
      found = i;
      break;
    }
  }
  if (plIndex != MNull) *plIndex = found;
  return QM_OK;
}

QM_API MRESULT QDK_DArraySetSize(QDK_DArray *pArray, MLong lNewCapacity) {
  if (pArray == MNull) return QM_ERR_BAD_ARG;
  return SetCapacity(pArray, lNewCapacity);
}

QM_API MRESULT QDK_DArrayFreeExtra(QDK_DArray *pArray) {
  if (pArray == MNull) return QM_ERR_BAD_ARG;
  // Ten elements in a capacity of 32 end up with 16, and an empty array loses its buffer.
  return SetCapacity(pArray, CountOf(pArray));
}

QM_API MRESULT QDK_DArrayGrow(QDK_DArray *pArray, MLong lGrowBy) {
  if (pArray == MNull) return QM_ERR_BAD_ARG;
  const MInt64 upper = pArray->lUpperBound;
  const MInt64 capacity = pArray->lCapacity;
  const MInt64 k = lGrowBy;
  if (k > 0) {
    // A positive lGrowBy asks for room for that many more elements; if they do not fit, the
    // capacity rises by exactly that number before rounding.
    if (upper + k < capacity) return QM_OK;
    return SetCapacity(pArray, capacity + k);
  }
  // A negative lGrowBy tests for room in the same way but grows by GrowthStep. With -1 and
  // capacity 32, 31 elements return here (30 + 1 < 32), while 32 elements go on to 64. Zero skips
  // the test and grows at once.
  if (k < 0 && upper - k < capacity) return QM_OK;
  return SetCapacity(pArray, capacity + GrowthStep(pArray->lCapacity));
}

} // extern "C"
