/*
 * af_storage.cpp - block storage with child storages, and growable
 * sequences carved from it.
 */
#include "face/core/af_storage.h"

#include <stdint.h>
#include <string.h>

#include "face/core/af_memory.h"
#include "face/core/af_storage_internal.h"

namespace {

// Hands out memory by moving through large fixed-size blocks and builds growable arrays from it. A
// storage is a chain of blocks in which top is the one being filled and freeSpace counts the bytes
// left at its end; a child storage borrows blocks from its parent and returns them when destroyed.
// A sequence keeps its elements in a ring of smaller blocks, so growth does not move what is
// already stored. A writer's progress reaches the sequence only when flushed, and a reader circles
// the ring without end, leaving its caller to count.
inline MLong RoundDown8(MLong v) { return v & ~7; }
inline MLong RoundUp8(MLong v) { return (v + 7) & ~7; }

/* A storage block's links take the front of the block. */
inline MLong BlockHeaderBytes() { return (MLong)sizeof(afMemBlock); }
/* A sequence block's data starts this far into the block. */
inline MLong SeqBlockHeaderBytes() { return RoundUp8((MLong)sizeof(afSeqBlock)); }

inline MByte *BlockEnd(const afMemStorage *s, afMemBlock *b) { return (MByte *)b + s->blockSize; }
inline MByte *FreeStart(const afMemStorage *s) { return BlockEnd(s, s->top) - s->freeSpace; }

/* True when the storage's free space begins less than 8 bytes after `end`,
 * that is right behind it in the top block. */
bool FreeSpaceFollows(const afMemStorage *s, const MByte *end) {
  if (!s->top || !end) return false;
  uintptr_t free_start = (uintptr_t)FreeStart(s);
  uintptr_t e = (uintptr_t)end;
  // The gap comes from rounding freeSpace down to 8: elements ending at offset 100 leave the free
  // space starting at 104.
  return free_start >= e && free_start - e < 8;
}

}  // namespace

namespace fpaf {

bool icvGoNextMemBlock(afMemStorage *s, MHandle mem) {
  MLong usable = s->blockSize - BlockHeaderBytes();
  // Blocks behind top, such as those a destroyed child gave back, are used up before new memory is
  // asked for.
  if (s->top && s->top->next) {
    s->top = s->top->next;
    s->freeSpace = usable;
    return true;
  }
  afMemBlock *block;
  if (s->parent) {
    afMemStorage *parent = s->parent;
    // The recursive call moves the parent on to the block it finds; restoring its place afterwards
    // lets the parent go on filling the block it was in.
    afMemBlock *saved_top = parent->top;
    MLong saved_free = parent->freeSpace;
    if (!icvGoNextMemBlock(parent, mem)) return false;
    block = parent->top;
    parent->top = saved_top;
    parent->freeSpace = saved_free;
    if (!saved_top) {
      parent->top = parent->bottom;
      parent->freeSpace = parent->bottom ? usable : 0;
    }
    if (block == parent->top) {
      /* The parent's only block: it goes to the child whole. */
      parent->bottom = parent->top = MNull;
      parent->freeSpace = 0;
    } else {
      block->prev->next = block->next;
      if (block->next) block->next->prev = block->prev;
    }
  } else {
    block = (afMemBlock *)fpaf_afAlloc((MDWord)s->blockSize, mem);
    if (!block) return false;
  }
  block->next = MNull;
  if (s->top) {
    block->prev = s->top;
    block->next = s->top->next;
    if (s->top->next) s->top->next->prev = block;
    s->top->next = block;
  } else {
    block->prev = MNull;
    s->bottom = block;
  }
  s->top = block;
  s->freeSpace = usable;
  return true;
}

// Takes the emptied last block off the ring. On the free list its count holds the capacity in
// bytes, not elements, which is what icvGrowSeq expects.
void icvFreeSeqBlock(afSeq *seq) {
  afSeqBlock *block = seq->first->prev;
  if (block == block->next) {
    /* The only block: the sequence becomes empty. */
    block->count = (MLong)(seq->blockMax - block->data) + block->startIndex * seq->elemSize;
    block->data = seq->blockMax - block->count;
    seq->first = MNull;
    seq->ptr = seq->blockMax = MNull;
    seq->total = 0;
  } else {
    block->count = (MLong)(seq->blockMax - seq->ptr);
    afSeqBlock *prev = block->prev;
    // Both pointers go to the end of the elements in the block before, so the next push grows the
    // sequence again.
    seq->ptr = seq->blockMax = prev->data + (intptr_t)prev->count * seq->elemSize;
    prev->next = block->next;
    block->next->prev = prev;
  }
  block->next = seq->freeBlocks;
  seq->freeBlocks = block;
}

// Makes room at the end for at least one more element. It tries a freed block, then the storage
// space right behind the last block, and carves a new block only when neither will do.
bool icvGrowSeq(afSeq *seq, MHandle mem) {
  afMemStorage *storage = seq->storage;
  afSeqBlock *block = seq->freeBlocks;
  if (block) {
    seq->freeBlocks = block->next;
  } else {
    if (FreeSpaceFollows(storage, seq->blockMax) && storage->freeSpace >= seq->elemSize) {
      /* The last block ends where the free space starts: extend it. */
      MLong room = storage->freeSpace / seq->elemSize;
      // With 12-byte elements, deltaElems 85 and 600 free bytes, room is 50, so the block grows by
      // 50 elements.
      MLong k = room < seq->deltaElems ? room : seq->deltaElems;
      seq->blockMax += (intptr_t)k * seq->elemSize;
      storage->freeSpace = (MLong)RoundDown8(
          (MLong)(BlockEnd(storage, storage->top) - seq->blockMax));
      return true;
    }
    MLong hdr = SeqBlockHeaderBytes();
    MLong delta = seq->deltaElems;
    MLong want = seq->elemSize * delta + hdr;
    if (!storage->top || storage->freeSpace < want) {
      // A block with a third of the usual elements is accepted before the rest of the top block is
      // given up. With 600 bytes free, 12-byte elements and a 32-byte header, it gets 568 / 12 =
      // 47 elements.
      MLong third = delta / 3 > 1 ? delta / 3 : 1;
      if (storage->top && storage->freeSpace >= seq->elemSize * third + hdr + 8) {
        want = seq->elemSize * ((storage->freeSpace - hdr) / seq->elemSize) + hdr;
      } else {
        if (!icvGoNextMemBlock(storage, mem)) return false;
        if (storage->freeSpace < want) return false;
      }
    }
    MByte *p = (MByte *)fpaf_afMemStorageAlloc(storage, want, mem);
    if (!p) return false;
    block = (afSeqBlock *)p;
    block->data = p + hdr;
    // This is still in bytes, as in a freed block; it becomes a count of elements once blockMax is
    // set.
    block->count = want - hdr;
  }
  /* Link it as the new last block of the ring. */
  afSeqBlock *first = seq->first;
  if (!first) {
    seq->first = block;
    block->prev = block->next = block;
    block->startIndex = 0;
  } else {
    afSeqBlock *last = first->prev;
    block->prev = last;
    block->next = first;
    last->next = block;
    first->prev = block;
    // This needs the last block's count to be current, which is why a writer is flushed before
    // growing.
    block->startIndex = last->startIndex + last->count;
  }
  seq->ptr = block->data;
  seq->blockMax = block->data + block->count;
  block->count = 0;
  return true;
}

}  // namespace fpaf

using fpaf::icvFreeSeqBlock;
using fpaf::icvGoNextMemBlock;
using fpaf::icvGrowSeq;

MLong fpaf_afStorageBlockUsable(MLong blockSize) { return blockSize - BlockHeaderBytes(); }

MLong fpaf_afSeqBlockUsable(MLong blockSize) {
  return RoundDown8(blockSize - BlockHeaderBytes() - (MLong)sizeof(afSeqBlock));
}

MLong fpaf_afSeqBlockHeaderBytes(MVoid) { return SeqBlockHeaderBytes(); }

afMemStorage *fpaf_afCreateMemStorage(MLong blockSize, MHandle mem) {
  // Worked in 64 bits so that rounding up cannot overflow; 1001 becomes 1008.
  int64_t size = blockSize <= 0 ? AF_STORAGE_DEFAULT_BLOCK : (((int64_t)blockSize + 7) & ~(int64_t)7);
  if (size > (int64_t)AF_ALLOC_MAX) return MNull;
  afMemStorage *s = (afMemStorage *)fpaf_afAlloc((MDWord)sizeof(afMemStorage), mem);
  if (!s) return MNull;
  memset(s, 0, sizeof(*s));
  s->signature = AF_STORAGE_MAGIC;
  s->blockSize = (MLong)size;
  return s;
}

afMemStorage *fpaf_afCreateChildMemStorage(afMemStorage *parent, MHandle mem) {
  if (!parent) return MNull;
  // Parent and child trade whole blocks, so their block sizes must be equal. The parent must
  // outlive the child, whose release links blocks back into it.
  afMemStorage *s = fpaf_afCreateMemStorage(parent->blockSize, mem);
  if (s) s->parent = parent;
  return s;
}

namespace fpaf {

// Empties the storage but keeps its record. A child's blocks are linked behind the parent's top in
// their old order, where icvGoNextMemBlock finds them; a parent that has a top block goes on
// filling it undisturbed.
void icvDestroyMemStorage(afMemStorage *s, MHandle mem) {
  afMemStorage *parent = s->parent;
  afMemBlock *block = s->bottom;
  afMemBlock *behind = parent ? parent->top : MNull;
  while (block) {
    afMemBlock *next = block->next;
    if (parent) {
      if (!behind) {
        /* A parent without blocks takes the first one whole. */
        block->prev = block->next = MNull;
        parent->bottom = parent->top = block;
        parent->freeSpace = parent->blockSize - BlockHeaderBytes();
      } else {
        block->prev = behind;
        block->next = behind->next;
        if (behind->next) behind->next->prev = block;
        behind->next = block;
      }
      behind = block;
    } else {
      MVoid *p = block;
      fpaf_afFree(&p, mem);
    }
    block = next;
  }
  s->bottom = s->top = MNull;
  s->freeSpace = 0;
}

}  // namespace fpaf

MVoid fpaf_afReleaseMemStorage(afMemStorage **storage, MHandle mem) {
  if (!storage || !*storage) return;
  afMemStorage *s = *storage;
  *storage = MNull;
  fpaf::icvDestroyMemStorage(s, mem);
  MVoid *p = s;
  fpaf_afFree(&p, mem);
}

MVoid *fpaf_afMemStorageAlloc(afMemStorage *storage, MLong size, MHandle mem) {
  if (!storage || size < 0) return MNull;
  if (!storage->top || storage->freeSpace < size) {
    MLong usable = RoundDown8(storage->blockSize - BlockHeaderBytes());
    if (size > usable) return MNull;
    if (!icvGoNextMemBlock(storage, mem)) return MNull;
  }
  MByte *p = FreeStart(storage);
  // Rounding keeps the next address a multiple of 8: taking 20 from 4080 leaves 4056, so 24 bytes
  // are used.
  storage->freeSpace = RoundDown8(storage->freeSpace - size);
  return p;
}

afSeq *fpaf_afCreateSeq(MDWord flags, MLong headerSize, MLong elemSize, afMemStorage *storage,
                        MHandle mem) {
  if (!storage || elemSize < 1 || headerSize < (MLong)sizeof(afSeq)) return MNull;
  /* Elements per new block: 1024 bytes' worth, fewer when a block cannot
   * hold that many; at least one must fit. */
  MLong fit = fpaf_afSeqBlockUsable(storage->blockSize) / elemSize;
  if (fit < 1) return MNull;
  // 12-byte elements give 85 per block; 2000-byte ones give 0, which is raised to 1.
  MLong delta = 1024 / elemSize;
  if (delta < 1) delta = 1;
  if (delta > fit) delta = fit;
  afSeq *seq = (afSeq *)fpaf_afMemStorageAlloc(storage, headerSize, mem);
  if (!seq) return MNull;
  // The zeroed end pointers make the sequence look full, so the first push fetches its first
  // block.
  memset(seq, 0, (size_t)headerSize);
  seq->flags = AF_SEQ_MAGIC | (flags & 0xFFFFu);
  seq->headerSize = headerSize;
  seq->elemSize = elemSize;
  seq->storage = storage;
  seq->deltaElems = delta;
  return seq;
}

// Returns the address of the new slot; a null element leaves the slot unfilled for the caller to
// write.
MVoid *fpaf_afSeqPush(afSeq *seq, const MVoid *element, MHandle mem) {
  if (!seq) return MNull;
  if (seq->ptr >= seq->blockMax) {
    if (!icvGrowSeq(seq, mem)) return MNull;
  }
  MByte *p = seq->ptr;
  if (element) memcpy(p, element, (size_t)seq->elemSize);
  seq->ptr += seq->elemSize;
  seq->first->prev->count++;
  seq->total++;
  return p;
}

MVoid *fpaf_afGetSeqElem(const afSeq *seq, MLong index, afSeqBlock **blockOut) {
  if (!seq) return MNull;
  MLong total = seq->total;
  // The unsigned comparison also catches negative indexes. One wrap is allowed: with 10 elements,
  // -1 means 9 and 12 means 2, while 25 gives null.
  if ((MDWord)index >= (MDWord)total) {
    index += index < 0 ? total : -total;
    if ((MDWord)index >= (MDWord)total) return MNull;
  }
  afSeqBlock *block = seq->first;
  while (index >= block->count) {
    index -= block->count;
    block = block->next;
  }
  if (blockOut) *blockOut = block;
  return block->data + (intptr_t)index * seq->elemSize;
}

MVoid fpaf_afClearSeq(afSeq *seq) {
  if (!seq) return;
  /* Remove from the end, block by block; emptied blocks go to the free
   * list for the next growth. */
  MLong remaining = seq->total;
  while (seq->first) {
    afSeqBlock *last = seq->first->prev;
    MLong k = remaining < last->count ? remaining : last->count;
    last->count -= k;
    seq->total -= k;
    seq->ptr -= (intptr_t)k * seq->elemSize;
    remaining -= k;
    if (last->count != 0) break;
    icvFreeSeqBlock(seq);
  }
}

// The writer works on copies of the end pointers. Until it is flushed the sequence's own count and
// end are out of date, so other appends must wait.
MVoid fpaf_afStartAppendToSeq(afSeq *seq, afSeqWriter *writer) {
  if (!seq || !writer) return;
  memset(writer, 0, sizeof(*writer));
  writer->seq = seq;
  writer->block = seq->first ? seq->first->prev : MNull;
  writer->ptr = seq->ptr;
  writer->blockMax = seq->blockMax;
}

MVoid fpaf_afFlushSeqWriter(afSeqWriter *writer) {
  if (!writer || !writer->seq) return;
  afSeq *seq = writer->seq;
  seq->ptr = writer->ptr;
  if (writer->block) {
    // The count is worked out from the writer's position, because fpaf_afWriteSeqElem does not
    // update it.
    writer->block->count = (MLong)((writer->ptr - writer->block->data) / seq->elemSize);
    MLong total = 0;
    afSeqBlock *b = seq->first;
    do {
      total += b->count;
      b = b->next;
    } while (b != seq->first);
    seq->total = total;
  }
}

MVoid fpaf_afCreateSeqBlock(afSeqWriter *writer, MHandle mem) {
  if (!writer || !writer->seq) return;
  afSeq *seq = writer->seq;
  fpaf_afFlushSeqWriter(writer);
  // On failure the writer keeps its full position, which tells fpaf_afWriteSeqElem that there is
  // no room.
  if (!icvGrowSeq(seq, mem)) return;
  writer->block = seq->first->prev;
  writer->ptr = seq->ptr;
  writer->blockMax = seq->blockMax;
}

MBool fpaf_afWriteSeqElem(afSeqWriter *writer, const MVoid *element, MHandle mem) {
  if (!writer || !writer->seq) return MFalse;
  if (writer->ptr >= writer->blockMax) {
    fpaf_afCreateSeqBlock(writer, mem);
    if (writer->ptr >= writer->blockMax) return MFalse;
  }
  if (element) memcpy(writer->ptr, element, (size_t)writer->seq->elemSize);
  writer->ptr += writer->seq->elemSize;
  return MTrue;
}

// Brings the sequence up to date and closes the writer, which must be started again before it
// writes more.
afSeq *fpaf_afEndWriteSeq(afSeqWriter *writer) {
  if (!writer || !writer->seq) return MNull;
  afSeq *seq = writer->seq;
  if (writer->block) fpaf_afFlushSeqWriter(writer);
  afMemStorage *storage = seq->storage;
  if (storage && FreeSpaceFollows(storage, seq->blockMax)) {
    /* Give the unused end of the last block back to the storage. */
    seq->blockMax = seq->ptr;
    storage->freeSpace = RoundDown8((MLong)(BlockEnd(storage, storage->top) - seq->ptr));
  }
  writer->ptr = MNull;
  return seq;
}

namespace {

/* Sets the reader on `block` (skipping empty blocks in `direction`), at its
 * first element or, going backwards, its last. */
void SetReaderBlock(afSeqReader *reader, afSeqBlock *block, MLong direction) {
  const afSeq *seq = reader->seq;
  afSeqBlock *start = block;
  while (block->count == 0) {
    block = direction > 0 ? block->next : block->prev;
    if (block == start) break;
  }
  reader->block = block;
  reader->blockMin = block->data;
  reader->blockMax = block->data + (intptr_t)block->count * seq->elemSize;
  reader->ptr = direction > 0 ? block->data
                              : block->data + (intptr_t)(block->count - 1) * seq->elemSize;
}

}  // namespace

MVoid fpaf_afStartReadSeq(const afSeq *seq, afSeqReader *reader, MBool reverse) {
  if (!seq || !reader) return;
  memset(reader, 0, sizeof(*reader));
  reader->seq = (afSeq *)seq;
  // The zeroed reader has no block, and moving it then does nothing.
  if (!seq->first || seq->total <= 0) return;
  if (reverse)
    SetReaderBlock(reader, seq->first->prev, -1);
  else
    SetReaderBlock(reader, seq->first, 1);
}

MVoid fpaf_afChangeSeqBlock(afSeqReader *reader, MLong direction) {
  if (!reader || !reader->block) return;
  if (direction > 0)
    SetReaderBlock(reader, reader->block->next, 1);
  else
    SetReaderBlock(reader, reader->block->prev, -1);
}

MVoid fpaf_afNextSeqElem(afSeqReader *reader) {
  if (!reader || !reader->block) return;
  reader->ptr += reader->seq->elemSize;
  // Past the last block this comes back to the first, so reading must be bounded by the total, as
  // fpaf_afPartitionSeq does.
  if (reader->ptr >= reader->blockMax) fpaf_afChangeSeqBlock(reader, 1);
}
