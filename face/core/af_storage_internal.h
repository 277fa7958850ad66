/*
 * af_storage_internal.h - the growth and release steps beneath the block
 * storage and the sequences, for the layers built on the same records (the
 * smile and blink engines' container layer reuses them).
 */
#ifndef FACE_CORE_AF_STORAGE_INTERNAL_H
#define FACE_CORE_AF_STORAGE_INTERNAL_H

#include "face/core/af_storage.h"

namespace fpaf {

/* Moves the storage to its next block: one kept from before, one borrowed
 * from the parent, or a new heap block; false (nothing changed) when none
 * can be had. */
bool icvGoNextMemBlock(afMemStorage *storage, MHandle mem);
/* Gives the sequence room for at least one more element at its end: a
 * block from its free list, an in-place extension of the last block, or a
 * new block carved from the storage; false when the storage cannot give
 * one. */
bool icvGrowSeq(afSeq *seq, MHandle mem);
/* Releases the sequence's emptied last block into its free list. */
void icvFreeSeqBlock(afSeq *seq);
/* Hands every block of the storage back to its parent (a child storage)
 * or frees it, and leaves the storage empty; the record itself stays. */
void icvDestroyMemStorage(afMemStorage *storage, MHandle mem);

}  // namespace fpaf

#endif /* FACE_CORE_AF_STORAGE_INTERNAL_H */
