/*
 * qaf_storage.cpp - the smile and blink engines' storages and sequences
 * over the face engine's block storage.
 */
#include "smileblink/core/qaf_storage.h"

#include <stdint.h>
#include <string.h>

#include "face/core/af_memory.h"
#include "face/core/af_storage_internal.h"
#include "smileblink/core/qaf_memory.h"

namespace qsb {

namespace {

// Manages block storages and the sequences living in them, passing most calls to the face engine.
// The code of its own covers saved positions, clearing, block sizes and popping from either end. A
// storage comes first and a sequence is created on it; qafSeqPopMulti then drains the sequence's
// ring of blocks and hands each emptied one to icvFreeSeqBlock.
inline MLong StorageUsable(const afMemStorage *s) { return fpaf_afStorageBlockUsable(s->blockSize); }

/* Starts the storage over at its bottom block. */
void ResetToBottom(afMemStorage *s) {
  // The blocks stay linked, so later allocations can run through them again. With no block yet,
  // the free space is 0.
  s->top = s->bottom;
  s->freeSpace = s->bottom ? StorageUsable(s) : 0;
}

}  // namespace

MVoid qicvInitMemStorage(afMemStorage *storage, MLong blockSize) {
  if (!storage) return;
  memset(storage, 0, sizeof(*storage));
  storage->signature = AF_STORAGE_MAGIC;
  // Sizes round up to a multiple of 8: 1001 becomes 1008.
  storage->blockSize = blockSize <= 0 ? AF_STORAGE_DEFAULT_BLOCK : ((blockSize + 7) & ~7);
}

afMemStorage *qafCreateMemStorage(MLong blockSize, MHandle mem) {
  /* A block must fit the allocator (the rounding must not wrap). */
  if (blockSize > (MLong)(AF_ALLOC_MAX - 8)) return MNull;
  afMemStorage *s = (afMemStorage *)qafAlloc((MDWord)sizeof(afMemStorage), mem);
  // A failed allocation needs no test here: the initialiser ignores null, and null is returned.
  qicvInitMemStorage(s, blockSize);
  return s;
}

afMemStorage *qafCreateChildMemStorage(afMemStorage *parent, MHandle mem) {
  return fpaf_afCreateChildMemStorage(parent, mem);
}

MVoid *qafMemStorageAlloc(afMemStorage *storage, MLong size, MHandle mem) {
  return fpaf_afMemStorageAlloc(storage, size, mem);
}

MLong qicvGoNextMemBlock(afMemStorage *storage, MHandle mem) {
  if (!storage) return 0;
  return fpaf::icvGoNextMemBlock(storage, mem) ? 1 : 0;
}

MVoid qafSaveMemStoragePos(const afMemStorage *storage, afMemStoragePos *pos) {
  if (!storage || !pos) return;
  pos->top = storage->top;
  pos->freeSpace = storage->freeSpace;
}

MVoid qafRestoreMemStoragePos(afMemStorage *storage, const afMemStoragePos *pos) {
  // Free space larger than a block cannot belong to this storage, so the position is ignored.
  // Nothing else ties it to the storage it was saved from.
  if (!storage || !pos || pos->freeSpace > storage->blockSize) return;
  storage->top = pos->top;
  storage->freeSpace = pos->freeSpace;
  // A null top was saved before the storage had a block. Blocks may have been added since, so use
  // restarts at the bottom one.
  if (!pos->top) ResetToBottom(storage);
}

MVoid qicvDestroyMemStorage(afMemStorage *storage, MHandle mem) {
  if (storage) fpaf::icvDestroyMemStorage(storage, mem);
}

MVoid qafReleaseMemStorage(afMemStorage **storage, MHandle mem) {
  fpaf_afReleaseMemStorage(storage, mem);
}

MVoid qafClearMemStorage(afMemStorage *storage, MHandle mem) {
  if (!storage) return;
  // Only a storage without a parent keeps its blocks and starts over; what was stored in them may
  // then be overwritten.
  if (storage->parent)
    fpaf::icvDestroyMemStorage(storage, mem);
  else
    ResetToBottom(storage);
}

afSeq *qafCreateSeq(MDWord flags, MLong headerSize, MLong elemSize, afMemStorage *storage,
                    MHandle mem) {
  /* The header check counts the real record (56 bytes on 32-bit targets);
   * a sequence whose element no storage block can hold is refused. */
  afSeq *seq = fpaf_afCreateSeq(flags, headerSize, elemSize, storage, mem);
  // Aims at about 1024 bytes per block: 85 elements of 12 bytes. For elements above 1024 bytes
  // this passes 0, which the callee turns into 1.
  if (seq) qafSetSeqBlockSize(seq, 1024 / elemSize);
  return seq;
}

MVoid qafSetSeqBlockSize(afSeq *seq, MLong delta) {
  if (!seq || !seq->storage || delta < 0) return;
  if (delta == 0) delta = 1024 / seq->elemSize;
  MLong space = fpaf_afSeqBlockUsable(seq->storage->blockSize);
  // The product is taken in 64 bits because a large delta could overflow MLong. A block that is
  // too long is cut to what a storage block holds; if not even one element fits, the old setting
  // stays.
  if ((MInt64)delta * seq->elemSize > space) {
    delta = space / seq->elemSize;
    if (delta == 0) return;
  }
  /* Elements above 1024 bytes still get one per block. */
  seq->deltaElems = delta > 0 ? delta : 1;
}

MLong icvGrowSeq(afSeq *seq, MLong inFront, MHandle mem) {
  (void)inFront; /* the engines only grow at the back */
  if (!seq) return 0;
  return fpaf::icvGrowSeq(seq, mem) ? 1 : 0;
}

MVoid *qafSeqPush(afSeq *seq, const MVoid *element, MHandle mem) {
  return fpaf_afSeqPush(seq, element, mem);
}

MVoid *qafGetSeqElem(const afSeq *seq, MLong index, afSeqBlock **block) {
  return fpaf_afGetSeqElem(seq, index, block);
}

MVoid icvFreeSeqBlock(afSeq *seq, MLong inFront) {
  afSeqBlock *block = seq->first;
  if (!inFront || block == block->next) {
    /* The last block (or the only one, whichever end emptied it). */
    fpaf::icvFreeSeqBlock(seq);
    return;
  }
  /* The first block: give it back its consumed front and renumber the
   * blocks behind it from 0. */
  MLong delta = block->startIndex;
  // Front pops advanced startIndex and data together. After ten 8-byte elements startIndex is 10,
  // so count becomes 80, now in bytes, and data moves back 80 bytes to the block's start.
  block->count = delta * seq->elemSize;
  block->data -= block->count;
  afSeqBlock *b = block->next;
  // The walk ends on coming round to the emptied block, so it has to run before that block is
  // unlinked.
  do {
    b->startIndex -= delta;
    b = b->next;
  } while (b != block);
  // Both neighbours are joined before block->next is reused as the free-list link; the other way
  // round the ring would be lost.
  seq->first = block->next;
  block->prev->next = block->next;
  block->next->prev = block->prev;
  block->next = seq->freeBlocks;
  seq->freeBlocks = block;
}

MVoid qafSeqPopMulti(afSeq *seq, MVoid *elements, MLong count, MLong inFront) {
  if (!seq || count < 0) return;
  // The clamp keeps the loops from running past the last element; an empty sequence never enters
  // them, so its block pointers are not followed.
  if (count > seq->total) count = seq->total;
  MByte *out = (MByte *)elements;
  const intptr_t es = seq->elemSize;
  if (!inFront) {
    /* The buffer ends up in sequence order: fill it from its end. */
    if (out) out += (intptr_t)count * es;
    while (count > 0) {
      afSeqBlock *last = seq->first->prev;
      MLong k = count < last->count ? count : last->count;
      last->count -= k;
      seq->total -= k;
      // seq->ptr marks the end of the data, so after moving back it points at the first of the k
      // elements to copy. Popping 5 with 3 in the last block fills places 2 to 4, then 0 and 1.
      seq->ptr -= (intptr_t)k * es;
      count -= k;
      if (out) {
        out -= (intptr_t)k * es;
        memcpy(out, seq->ptr, (size_t)(k * es));
      }
      // Released at once, so that the next round finds the block before it as the last.
      if (last->count == 0) icvFreeSeqBlock(seq, 0);
    }
  } else {
    while (count > 0) {
      afSeqBlock *first = seq->first;
      MLong k = count < first->count ? count : first->count;
      if (out) {
        memcpy(out, first->data, (size_t)(k * es));
        out += (intptr_t)k * es;
      }
      first->count -= k;
      seq->total -= k;
      // startIndex records how much of the front was consumed; icvFreeSeqBlock depends on it to
      // restore the block.
      first->startIndex += k;
      first->data += (intptr_t)k * es;
      count -= k;
      if (first->count == 0) icvFreeSeqBlock(seq, 1);
    }
  }
}

MVoid qafClearSeq(afSeq *seq) {
  // A null buffer drops the elements without copying; the sequence header itself remains.
  if (seq) qafSeqPopMulti(seq, MNull, seq->total, 0);
}

MVoid qafStartAppendToSeq(afSeq *seq, afSeqWriter *writer) { fpaf_afStartAppendToSeq(seq, writer); }
MVoid qafCreateSeqBlock(afSeqWriter *writer, MHandle mem) { fpaf_afCreateSeqBlock(writer, mem); }
MVoid qafFlushSeqWriter(afSeqWriter *writer) { fpaf_afFlushSeqWriter(writer); }
afSeq *qafEndWriteSeq(afSeqWriter *writer) { return fpaf_afEndWriteSeq(writer); }
MVoid qafStartReadSeq(const afSeq *seq, afSeqReader *reader, MLong reverse) {
  // Any nonzero `reverse` becomes MTrue.
  fpaf_afStartReadSeq(seq, reader, reverse ? MTrue : MFalse);
}
MVoid qafChangeSeqBlock(afSeqReader *reader, MLong direction) {
  fpaf_afChangeSeqBlock(reader, direction);
}

MLong qafPartitionSeq(afSeq *seq, afMemStorage *storage, afSeq **labels,
                      qafSeqEqualFunc isEqual, MVoid *user, MLong isSet, MHandle mem) {
  // The memory handle moves from last place to first in the face engine's call.
  return fpaf_afPartitionSeq(mem, seq, storage, labels, isEqual, user, isSet ? MTrue : MFalse);
}

}  // namespace qsb
