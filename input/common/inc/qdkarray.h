/*
 * qdkarray.h - QDK_DArray, a growable array of fixed-size elements stored by
 * value in one buffer on a memory handle. Capacities are multiples of 8 and
 * grow by a stepped policy keyed to the current capacity.
 */
#ifndef QDKARRAY_H
#define QDKARRAY_H

#include "qmcomdef.h"

QM_EXTERN_C_BEGIN

typedef struct __tag_qdk_darray {
  MVoid *pBuffer;     /* element storage; null until the first growth */
  MLong lCapacity;    /* elements the buffer holds, a multiple of 8 */
  MLong lUpperBound;  /* index of the last element, -1 when empty */
  MDWord dwElemSize;  /* element size in bytes, a non-zero multiple of 4 */
  MHandle hMemoryMgr; /* heap of the record, the buffer and temporaries */
} QDK_DArray;

/* Every operation returns 0, 2 (bad argument) or 4 (no memory) unless noted. */
QM_API MRESULT QDK_DArrayCreate(MDWord dwElemSize, MHandle hMemoryMgr, QDK_DArray **ppArray);
QM_API MRESULT QDK_DArrayDestroy(QDK_DArray *pArray);
QM_API MRESULT QDK_DArrayRemoveAll(QDK_DArray *pArray);
QM_API MRESULT QDK_DArrayIsValidIndex(QDK_DArray *pArray, MLong lIndex, MBool *pbValid);
QM_API MRESULT QDK_DArrayGetBuffer(QDK_DArray *pArray, MVoid **ppBuffer);
QM_API MRESULT QDK_DArrayGetUpperBound(QDK_DArray *pArray, MLong *plUpperBound);
QM_API MRESULT QDK_DArrayGetCount(QDK_DArray *pArray, MLong *plCount);
/* *ppElem is the element's address inside the buffer, null for a bad index. */
QM_API MRESULT QDK_DArrayGetAt(QDK_DArray *pArray, MLong lIndex, MVoid **ppElem);
QM_API MRESULT QDK_DArraySetAt(QDK_DArray *pArray, MLong lIndex, const MVoid *pElem);
/* plIndex may be null; it gets -1 when the array cannot grow. */
QM_API MRESULT QDK_DArrayAdd(QDK_DArray *pArray, const MVoid *pElem, MLong *plIndex);
/* 0 <= lIndex <= count; lIndex = count appends. */
QM_API MRESULT QDK_DArrayInsertAt(QDK_DArray *pArray, MLong lIndex, const MVoid *pElem);
QM_API MRESULT QDK_DArrayRemoveAt(QDK_DArray *pArray, MLong lIndex, MLong lCount);
QM_API MRESULT QDK_DArrayMoveElement(QDK_DArray *pArray, MLong lFrom, MLong lTo, MBool *pbDone);
QM_API MRESULT QDK_DArraySwapElement(QDK_DArray *pArray, MLong lFirst, MLong lSecond, MBool *pbDone);
/* *plIndex = lowest index whose element equals the key byte for byte, -1 when none. */
QM_API MRESULT QDK_DArrayFind(QDK_DArray *pArray, const MVoid *pKey, MLong *plIndex);
QM_API MRESULT QDK_DArraySetSize(QDK_DArray *pArray, MLong lNewCapacity);
QM_API MRESULT QDK_DArrayFreeExtra(QDK_DArray *pArray);
QM_API MRESULT QDK_DArrayGrow(QDK_DArray *pArray, MLong lGrowBy);

QM_EXTERN_C_END

#endif /* QDKARRAY_H */
