/*
 * af_memory.cpp - aligned heap blocks and the work arena.
 */
#include "face/core/af_memory.h"

#include <stdint.h>
#include <string.h>

#include "qmmem.h"

namespace {

inline MDWord RoundUp8(MDWord v) { return (v + 7u) & ~7u; }

/* The arena's memory starts behind its header, on an 8-byte boundary. */
inline MDWord ArenaHeaderBytes() { return RoundUp8((MDWord)sizeof(afMemManager)); }

}  // namespace

MDWord fpaf_afAllocRawSize(MDWord size) {
  if (size > AF_ALLOC_MAX) return 0;
  /* Room for the raw address in front and for the alignment slack. */
  return size + 8u + (size >= 4096u ? 64u : 32u);
}

MVoid *fpaf_afAlloc(MDWord size, MHandle mem) {
  MDWord raw_size = fpaf_afAllocRawSize(size);
  if (raw_size == 0) return MNull;
  MByte *raw = (MByte *)MMemAlloc(mem, raw_size);
  if (!raw) return MNull;
  /* The first multiple of 32 at least 9 bytes in: room for the raw pointer
   * (8 bytes on a 64-bit host) just before the block. */
  uintptr_t aligned = ((uintptr_t)raw + 40u) & ~(uintptr_t)(AF_ALLOC_ALIGN - 1);
  MByte *block = (MByte *)aligned;
  memcpy(block - sizeof(MByte *), &raw, sizeof(MByte *));
  return block;
}

MVoid fpaf_afFree(MVoid **block, MHandle mem) {
  if (!block || !*block) return;
  if (((uintptr_t)*block & (AF_ALLOC_ALIGN - 1)) != 0) return;
  MByte *raw;
  memcpy(&raw, (MByte *)*block - sizeof(MByte *), sizeof(MByte *));
  *block = MNull;
  MMemFree(mem, raw);
}

afMemManager *fpaf_afCreateMemManager(MLong capacity, MHandle mem) {
  if (capacity < 1) return MNull;
  uint64_t total = (uint64_t)ArenaHeaderBytes() + (uint64_t)capacity;
  if (total > 0xFFFFFFFFu) return MNull;
  MByte *block = (MByte *)MMemAlloc(mem, (MDWord)total);
  if (!block) return MNull;
  afMemManager *arena = (afMemManager *)block;
  arena->base = block + ArenaHeaderBytes();
  arena->memHandle = mem;
  arena->used = 0;
  arena->capacity = capacity;
  return arena;
}

MVoid fpaf_afDestroyMemManager(afMemManager **arena) {
  if (!arena || !*arena) return;
  afMemManager *a = *arena;
  *arena = MNull;
  MMemFree(a->memHandle, a);
}

MDWord fpaf_afArenaBytes(MDWord size) {
  if (size > AF_ALLOC_MAX) return 0;
  return RoundUp8(size);
}

MVoid *fpaf_afAllocMem(MDWord size, afMemManager *arena) {
  if (!arena) return MNull;
  if (size > AF_ALLOC_MAX) return MNull;
  /* Blocks are 8-byte aligned: the arena holds pointer headers and
   * 64-bit squared sums. */
  MDWord need = RoundUp8(size);
  if ((int64_t)arena->capacity - (int64_t)arena->used >= (int64_t)need) {
    MByte *p = arena->base + arena->used;
    arena->used += (MLong)need;
    return p;
  }
  return fpaf_afAlloc(size, arena->memHandle);
}

MBool fpaf_afArenaOwns(const afMemManager *arena, const MVoid *p) {
  if (!arena || !p) return MFalse;
  uintptr_t a = (uintptr_t)p;
  uintptr_t lo = (uintptr_t)arena->base;
  return a >= lo && a < lo + (uintptr_t)arena->capacity;
}

MVoid fpaf_afFreeMem(MVoid **block, afMemManager *arena) {
  if (!block || !*block || !arena) return;
  if (fpaf_afArenaOwns(arena, *block)) {
    *block = MNull; /* lives and dies with the arena */
    return;
  }
  fpaf_afFree(block, arena->memHandle);
}
