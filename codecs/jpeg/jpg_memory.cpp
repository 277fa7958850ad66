// Memory of the JPEG codec: 16-byte aligned blocks from the caller's
// allocator (each raw address kept in a slot until released) or, when there
// is none, the slots are full or it fails, from the platform heap.
#include <stdint.h>

#include "codecs/jpeg/jpg_frame.h"
#include "qmmem.h"

namespace {

constexpr MDWord kAlign = 16;

// Moves the raw address on to the next multiple of 16 (by 1 to 16 bytes) and
// stores the distance in the word just before the returned address.
MVoid *AlignBlock(MVoid *raw) {
  uintptr_t address = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (address + kAlign) & ~static_cast<uintptr_t>(kAlign - 1);
  MDWord distance = static_cast<MDWord>(aligned - address);
  MMemCpy(reinterpret_cast<MByte *>(aligned) - sizeof(MDWord), &distance, sizeof distance);
  return reinterpret_cast<MVoid *>(aligned);
}

}  // namespace

MVoid *JpgMemAlloc(MDWord size, JpgMemAllocFn allocator, MVoid **slots, MVoid *user) {
  if (size > 0xFFFFFFFFu - kAlign) return MNull;
  if (allocator != MNull && slots != MNull) {
    for (int i = 0; i < kJpgMemSlots; ++i) {
      if (slots[i] != MNull) continue;
      slots[i] = allocator(size + kAlign, user);
      if (slots[i] != MNull) return AlignBlock(slots[i]);
      break;
    }
  }
  MVoid *raw = MMemAlloc(MNull, size + kAlign);
  return raw == MNull ? MNull : AlignBlock(raw);
}

MVoid JpgMemFree(MVoid *block, JpgMemFreeFn release, MVoid **slots, MVoid *user) {
  if (block == MNull) return;
  MDWord distance = 0;
  MMemCpy(&distance, static_cast<MByte *>(block) - sizeof(MDWord), sizeof distance);
  MVoid *raw = static_cast<MByte *>(block) - distance;
  if (release != MNull && slots != MNull) {
    for (int i = 0; i < kJpgMemSlots; ++i) {
      if (slots[i] != raw) continue;
      release(raw, user);
      slots[i] = MNull;
      return;
    }
  }
  MMemFree(MNull, raw);
}

MVoid JpgMemCopy(MVoid *destination, const MVoid *source, MDWord count) {
  MMemCpy(destination, source, count);
}

MVoid *JpgMemSet(MVoid *destination, MByte value, MDWord count) {
  return MMemSet(destination, value, count);
}

MVoid **JpgMemSlotsCreate() {
  MVoid **slots = static_cast<MVoid **>(MMemAlloc(MNull, sizeof(MVoid *) * kJpgMemSlots));
  if (slots != MNull) MMemSet(slots, 0, sizeof(MVoid *) * kJpgMemSlots);
  return slots;
}

MVoid JpgMemSlotsDestroy(MVoid **slots) {
  if (slots != MNull) MMemFree(MNull, slots);
}
