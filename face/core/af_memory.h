/*
 * af_memory.h - the face engine's aligned heap blocks and its work arena.
 *
 * Aligned blocks come from the platform allocator on a memory handle and
 * start on a multiple of 32 bytes; the word before a block holds the
 * address the allocator returned. The work arena is one heap block that is
 * carved from the front and never given back block by block: the engine sizes it
 * at initialisation for every work image. A request the arena cannot hold
 * falls back to an aligned heap block, which stays its caller's to free
 * (fpaf_afFreeMem tells the two apart).
 *
 * The smile and blink engines reuse the aligned blocks as they are.
 */
#ifndef FACE_CORE_AF_MEMORY_H
#define FACE_CORE_AF_MEMORY_H

#include "qmcomdef.h"

/* Largest size fpaf_afAlloc serves. */
#define AF_ALLOC_MAX 0x40000000u
/* Alignment of aligned heap blocks and of arena blocks. */
#define AF_ALLOC_ALIGN 32
#define AF_ARENA_ALIGN 8

/* The work arena: a header followed, in the same heap block, by
 * `capacity` bytes of memory. */
typedef struct afMemManager {
  MByte *base;       /* first byte of the arena's memory */
  MHandle memHandle; /* memory handle the block came from */
  MLong used;        /* bytes handed out so far (a multiple of 8) */
  MLong capacity;    /* bytes of memory behind the header */
} afMemManager;

/* A block of `size` bytes on a multiple of 32, or null (sizes above
 * 0x40000000, allocation failure). */
MVoid *fpaf_afAlloc(MDWord size, MHandle mem);
/* Frees a block of fpaf_afAlloc and clears the caller's pointer; null and
 * pointers that are not multiples of 32 are left alone. */
MVoid fpaf_afFree(MVoid **block, MHandle mem);
/* Bytes fpaf_afAlloc asks the platform for (0 when it refuses the size). */
MDWord fpaf_afAllocRawSize(MDWord size);

/* Arena of `capacity` bytes (null for a capacity below 1 or no memory). */
afMemManager *fpaf_afCreateMemManager(MLong capacity, MHandle mem);
/* Frees the arena and clears the caller's pointer. */
MVoid fpaf_afDestroyMemManager(afMemManager **arena);
/* `size` bytes (rounded up to 8) from the arena, or an aligned heap block
 * on the arena's memory handle when the arena is full; null when neither
 * can give it. */
MVoid *fpaf_afAllocMem(MDWord size, afMemManager *arena);
/* 1 when `p` lies in the arena's memory. */
MBool fpaf_afArenaOwns(const afMemManager *arena, const MVoid *p);
/* Releases a block of fpaf_afAllocMem: a heap fallback block is freed, an
 * arena block stays with the arena; the caller's pointer is cleared. */
MVoid fpaf_afFreeMem(MVoid **block, afMemManager *arena);
/* Arena bytes one fpaf_afAllocMem of `size` bytes consumes; sizes the
 * arena budget from the real records of the target. */
MDWord fpaf_afArenaBytes(MDWord size);

#endif /* FACE_CORE_AF_MEMORY_H */
