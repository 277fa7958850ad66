/*
 * qaf_storage.h - block storage, growable sequences and the partition into
 * classes for the smile and blink engines.
 *
 * The records are the face engine's (af_storage.h) and most operations are
 * its own; this layer adds the storage's clear, saved positions, the
 * release split from the destruction, and popping several elements.
 */
#ifndef SMILEBLINK_CORE_QAF_STORAGE_H
#define SMILEBLINK_CORE_QAF_STORAGE_H

#include "face/core/af_storage.h"
#include "qmcomdef.h"

/* A saved storage position: the top block and its free space. */
typedef struct afMemStoragePos {
  afMemBlock *top;
  MLong freeSpace;
} afMemStoragePos;

namespace qsb {

/* Clears the record, sets the signature and the block size (8064 for 0 or
 * less, else rounded up to a multiple of 8); a null storage is left alone. */
MVoid qicvInitMemStorage(afMemStorage *storage, MLong blockSize);
afMemStorage *qafCreateMemStorage(MLong blockSize, MHandle mem);
afMemStorage *qafCreateChildMemStorage(afMemStorage *parent, MHandle mem);
MVoid *qafMemStorageAlloc(afMemStorage *storage, MLong size, MHandle mem);
/* 1 when the storage moved to a next block, 0 when none could be had. */
MLong qicvGoNextMemBlock(afMemStorage *storage, MHandle mem);
MVoid qafSaveMemStoragePos(const afMemStorage *storage, afMemStoragePos *pos);
MVoid qafRestoreMemStoragePos(afMemStorage *storage, const afMemStoragePos *pos);
/* Blocks back to the parent (child) or freed (no parent); storage empty. */
MVoid qicvDestroyMemStorage(afMemStorage *storage, MHandle mem);
/* Clears the caller's pointer, destroys the storage and frees its record. */
MVoid qafReleaseMemStorage(afMemStorage **storage, MHandle mem);
/* A child gives its blocks back; a storage without parent keeps its
 * blocks and starts over at the bottom one. */
MVoid qafClearMemStorage(afMemStorage *storage, MHandle mem);

afSeq *qafCreateSeq(MDWord flags, MLong headerSize, MLong elemSize, afMemStorage *storage,
                    MHandle mem);
/* Elements per new block: `delta` (0: 1024 bytes' worth), cut to what one
 * storage block holds; a null sequence, no storage or a negative delta
 * change nothing. */
MVoid qafSetSeqBlockSize(afSeq *seq, MLong delta);
MLong icvGrowSeq(afSeq *seq, MLong inFront, MHandle mem);
MVoid *qafSeqPush(afSeq *seq, const MVoid *element, MHandle mem);
MVoid *qafGetSeqElem(const afSeq *seq, MLong index, afSeqBlock **block);
/* Removes `count` elements (cut to the total) from the back or, with
 * inFront, from the front; a non-null `elements` receives them in
 * sequence order. */
MVoid qafSeqPopMulti(afSeq *seq, MVoid *elements, MLong count, MLong inFront);
MVoid qafClearSeq(afSeq *seq);
/* Gives an emptied first (inFront) or last block back to the free list. */
MVoid icvFreeSeqBlock(afSeq *seq, MLong inFront);

MVoid qafStartAppendToSeq(afSeq *seq, afSeqWriter *writer);
MVoid qafCreateSeqBlock(afSeqWriter *writer, MHandle mem);
MVoid qafFlushSeqWriter(afSeqWriter *writer);
afSeq *qafEndWriteSeq(afSeqWriter *writer);
MVoid qafStartReadSeq(const afSeq *seq, afSeqReader *reader, MLong reverse);
MVoid qafChangeSeqBlock(afSeqReader *reader, MLong direction);

/* Grouping predicate: non-zero when b belongs with a. */
typedef MLong (*qafSeqEqualFunc)(const MVoid *a, const MVoid *b, MVoid *user);
/* Class count; *labels gets one MLong label per element. */
MLong qafPartitionSeq(afSeq *seq, afMemStorage *storage, afSeq **labels,
                      qafSeqEqualFunc isEqual, MVoid *user, MLong isSet, MHandle mem);

}  // namespace qsb

#endif
