#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "qmmem.h"

namespace {

// Machine code for "return value" on the target being built, or empty.
std::vector<MByte> ReturnConstant(uint32_t value) {
  std::vector<MByte> code;
  auto word = [&code](uint32_t w) {
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<MByte>(w >> (8 * i)));
  };
#if defined(__x86_64__) || defined(__i386__)
  code.push_back(0xB8); // mov eax, imm32
  word(value);
  code.push_back(0xC3); // ret
#elif defined(__arm__)
  // ARM state (the block starts page-aligned, so a call through its address
  // switches out of Thumb): movw r0, #lo; movt r0, #hi; bx lr.
  const uint32_t lo = value & 0xFFFF, hi = value >> 16;
  word(0xE3000000u | ((lo >> 12) << 16) | (lo & 0xFFF));
  word(0xE3400000u | ((hi >> 12) << 16) | (hi & 0xFFF));
  word(0xE12FFF1Eu);
#elif defined(__aarch64__)
  word(0x52800000u | ((value & 0xFFFF) << 5));       // movz w0, #lo
  word(0x72A00000u | ((value >> 16) << 5));          // movk w0, #hi, lsl 16
  word(0xD65F03C0u);                                 // ret
#endif
  return code;
}

using Fn = uint32_t (*)();

} // namespace

TEST(CodeBlock, GeneratedFunctionRuns) {
  const uint32_t values[] = {0x12345678u, 0u, 0xFFFFFFFFu, 42u};
  for (uint32_t value : values) {
    const std::vector<MByte> code = ReturnConstant(value);
    if (code.empty()) GTEST_SKIP() << "no code generator for this processor";
    MCodeBlock *block = MCodeAlloc(static_cast<MDWord>(code.size()));
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->pAddress, nullptr);
    EXPECT_EQ(block->dwSize, code.size());
    memcpy(block->pAddress, code.data(), code.size());
    ASSERT_EQ(MCodeUnlock(block), 0);
    Fn fn = reinterpret_cast<Fn>(block->pAddress);
    EXPECT_EQ(fn(), value);
    // Lock and unlock again as a host would; the code keeps running.
    EXPECT_EQ(MCodeLock(block, block->dwSize), block->pAddress);
    EXPECT_EQ(MCodeUnlock(block), 0);
    EXPECT_EQ(fn(), value);
    MCodeFree(block);
  }
}

TEST(CodeBlock, EdgeCasesAndFailures) {
  EXPECT_EQ(MCodeAlloc(0), nullptr);
  MCodeFree(nullptr);
  EXPECT_EQ(MCodeLock(nullptr, 16), nullptr);
  EXPECT_EQ(MCodeUnlock(nullptr), -1);

  // A protection change that the system refuses (an address that is not on a
  // page boundary) is reported, not passed off as success.
  MCodeBlock *block = MCodeAlloc(4096);
  ASSERT_NE(block, nullptr);
  MCodeBlock skewed = {static_cast<MByte *>(block->pAddress) + 1, 16};
  EXPECT_EQ(MCodeUnlock(&skewed), -1);
  // Locking past the end of the block is refused.
  EXPECT_EQ(MCodeLock(block, 4097), nullptr);
  EXPECT_EQ(MCodeLock(block, 4096), block->pAddress);
  MCodeFree(block);
}
