/*
 * af_storage.h - block storage, growable sequences and the partition of a
 * sequence into equivalence classes.
 *
 * A storage is a chain of equal-sized aligned heap blocks carved from the
 * front and thrown away as a whole. A child storage borrows blocks from its
 * parent and gives them all back, reusable, when it is released, so the
 * blocks of one frame are allocated once. A sequence holds fixed-size
 * elements in a ring of blocks carved from its storage.
 *
 * Every size that counts pointers (block headers, sequence block headers)
 * comes from the real records of the target. The records, tags and
 * operations are shared with the smile and blink engines.
 */
#ifndef FACE_CORE_AF_STORAGE_H
#define FACE_CORE_AF_STORAGE_H

#include "qmcomdef.h"

#define AF_STORAGE_MAGIC 0x42890000u
#define AF_SEQ_MAGIC 0x42990000u
#define AF_STORAGE_DEFAULT_BLOCK 8064

/* Header of a storage block; the rest of the block is handed out. */
typedef struct afMemBlock {
  struct afMemBlock *prev;
  struct afMemBlock *next;
} afMemBlock;

typedef struct afMemStorage {
  MDWord signature;        /* AF_STORAGE_MAGIC */
  afMemBlock *bottom;      /* first block of the chain */
  afMemBlock *top;         /* block being carved */
  struct afMemStorage *parent;
  MLong blockSize;         /* bytes per block, a multiple of 8 */
  MLong freeSpace;         /* bytes still free at the end of top */
} afMemStorage;

/* A block of a sequence's ring, followed by its element data. */
typedef struct afSeqBlock {
  struct afSeqBlock *prev;
  struct afSeqBlock *next;
  MLong startIndex;        /* index of the block's first element */
  MLong count;             /* elements; bytes while free or being set up */
  MByte *data;             /* first element */
} afSeqBlock;

typedef struct afSeq {
  MDWord flags;            /* AF_SEQ_MAGIC | caller's low 16 bits */
  MLong headerSize;
  struct afSeq *hPrev;
  struct afSeq *hNext;
  struct afSeq *vPrev;
  struct afSeq *vNext;
  MLong total;             /* number of elements */
  MLong elemSize;          /* bytes per element */
  MByte *blockMax;         /* end of the writable space of the last block */
  MByte *ptr;              /* where the next element goes */
  MLong deltaElems;        /* elements per new block */
  afMemStorage *storage;
  afSeqBlock *freeBlocks;  /* emptied blocks kept for reuse */
  afSeqBlock *first;       /* first block of the ring */
} afSeq;

typedef struct afSeqWriter {
  afSeq *seq;
  afSeqBlock *block;
  MByte *ptr;
  MByte *blockMax;
} afSeqWriter;

typedef struct afSeqReader {
  afSeq *seq;
  afSeqBlock *block;
  MByte *ptr;
  MByte *blockMin;
  MByte *blockMax;
} afSeqReader;

/* Node of the partition's union-find forest. */
typedef struct afPartitionNode {
  struct afPartitionNode *parent;
  const MByte *element;
  MLong rank;
} afPartitionNode;

/* Non-zero when a and b belong to one class. */
typedef MLong (*afSeqEqualFunc)(const MVoid *a, const MVoid *b, MVoid *user);

/* Usable bytes of a storage block and of a block that also holds a
 * sequence block header, and the bytes a sequence block's header takes
 * in front of its data: real record sizes of the target. */
MLong fpaf_afStorageBlockUsable(MLong blockSize);
MLong fpaf_afSeqBlockUsable(MLong blockSize);
MLong fpaf_afSeqBlockHeaderBytes(MVoid);

afMemStorage *fpaf_afCreateMemStorage(MLong blockSize, MHandle mem);
afMemStorage *fpaf_afCreateChildMemStorage(afMemStorage *parent, MHandle mem);
MVoid fpaf_afReleaseMemStorage(afMemStorage **storage, MHandle mem);
MVoid *fpaf_afMemStorageAlloc(afMemStorage *storage, MLong size, MHandle mem);

afSeq *fpaf_afCreateSeq(MDWord flags, MLong headerSize, MLong elemSize, afMemStorage *storage,
                        MHandle mem);
MVoid *fpaf_afSeqPush(afSeq *seq, const MVoid *element, MHandle mem);
MVoid *fpaf_afGetSeqElem(const afSeq *seq, MLong index, afSeqBlock **block);
MVoid fpaf_afClearSeq(afSeq *seq);

MVoid fpaf_afStartAppendToSeq(afSeq *seq, afSeqWriter *writer);
MVoid fpaf_afCreateSeqBlock(afSeqWriter *writer, MHandle mem);
MVoid fpaf_afFlushSeqWriter(afSeqWriter *writer);
afSeq *fpaf_afEndWriteSeq(afSeqWriter *writer);
/* Appends one element through the writer; 0 when the sequence cannot grow. */
MBool fpaf_afWriteSeqElem(afSeqWriter *writer, const MVoid *element, MHandle mem);

MVoid fpaf_afStartReadSeq(const afSeq *seq, afSeqReader *reader, MBool reverse);
MVoid fpaf_afChangeSeqBlock(afSeqReader *reader, MLong direction);
/* Moves the reader to the next element, crossing into the next block. */
MVoid fpaf_afNextSeqElem(afSeqReader *reader);

/* Splits the elements into classes of the equality function; returns the
 * class count and stores a new sequence of one MLong label per element
 * (-1 for elements rejected by isSet: a negative first word). 0 with no
 * labels stored on bad arguments or no memory. */
MLong fpaf_afPartitionSeq(MHandle mem, afSeq *seq, afMemStorage *storage, afSeq **labels,
                          afSeqEqualFunc isEqual, MVoid *user, MBool isSet);

#endif /* FACE_CORE_AF_STORAGE_H */
