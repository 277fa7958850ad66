/*
 * qaf_memory.h - aligned blocks on a memory handle for the smile and blink
 * engines, and the allocation with a fallback heap.
 *
 * Blocks are those of the face engine's aligned allocator (32-byte aligned,
 * the raw address kept pointer-sized in the word before); this layer adds
 * the reporting free and the two-handle allocation.
 */
#ifndef SMILEBLINK_CORE_QAF_MEMORY_H
#define SMILEBLINK_CORE_QAF_MEMORY_H

#include "qmcomdef.h"

namespace qsb {

/* The heap hooks the aligned allocator reaches the memory handle through;
 * they only pass the arguments on. */
MVoid *qicvDefaultAlloc(MDWord size, MHandle mem);
MLong qicvDefaultFree(MVoid *block, MHandle mem);
MVoid *qicvAllocEx(MDWord size, MHandle mem);
MLong qicvFreeEx(MVoid *block, MHandle mem);

/* A block of `size` bytes on a multiple of 32, or null (sizes above
 * 0x40000000, no memory). */
MVoid *qafAlloc(MDWord size, MHandle mem);
/* Frees a block of qafAlloc and clears the pointer: 0 when freed or when
 * the address or the pointer is null; -1 when the pointer is not 32-byte
 * aligned (nothing freed, pointer kept). */
MLong qafFree(MVoid **block, MHandle mem);

/* size + 1 bytes from `preferred`, else from `fallback`; the first byte
 * says where the block came from (1 preferred, 0 fallback) and the
 * caller's data starts at the second. Null when both fail. */
MVoid *SramAlloc(MDWord size, MHandle fallback, MHandle preferred);

}  // namespace qsb

#endif
