/*
 * Exercises the dynamic array through its C calls and also reads the record's own fields, since
 * capacity, upper bound and buffer show effects that return codes do not. Most tests go through a
 * small wrapper that creates an array of 4-byte elements and destroys it at scope end.
 * Table-driven cases build a fresh array per row, so one row cannot affect the next, while the
 * growth test keeps a single array across its rows. The last test places the array on a small
 * fixed heap to reach the out-of-memory paths.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qdkarray.h"
#include "qmmem.h"

namespace {

// An array of 32-bit values with helpers to fill and read it.
struct IntArray {
  // The null initializer of a runs before this body, so the create call fills in a pointer that is
  // already null. The element size 4 has to match MLong, because Fill and Values treat the buffer
  // as MLong values.
  explicit IntArray(MHandle heap = nullptr) { EXPECT_EQ(QDK_DArrayCreate(4, heap, &a), QM_OK); }
  // The null check lets a test destroy the array itself and then clear a, as
  // FailedGrowthLeavesTheArray does.
  ~IntArray() {
    if (a != nullptr) QDK_DArrayDestroy(a);
  }
  // ASSERT_EQ returns only from Fill, not from the calling test, so after a failed add the test
  // goes on with a shorter array.
  void Fill(std::initializer_list<MLong> values) {
    for (MLong v : values) ASSERT_EQ(QDK_DArrayAdd(a, &v, nullptr), QM_OK);
  }
  // Returns a copy, so the result stays valid when a later call moves the buffer. An array that
  // never held an element has a null buffer and count 0, which gives an empty vector.
  std::vector<MLong> Values() const {
    MLong count = 0;
    QDK_DArrayGetCount(a, &count);
    const MLong *buf = static_cast<const MLong *>(a->pBuffer);
    return std::vector<MLong>(buf, buf + count);
  }
  QDK_DArray *a = nullptr;
};

} // namespace

TEST(DArray, CreateChecksArguments) {
  QDK_DArray *a = nullptr;
  EXPECT_EQ(QDK_DArrayCreate(0, nullptr, &a), QM_ERR_BAD_ARG);
  EXPECT_EQ(QDK_DArrayCreate(6, nullptr, &a), QM_ERR_BAD_ARG);
  EXPECT_EQ(QDK_DArrayCreate(4, nullptr, nullptr), QM_ERR_BAD_ARG);
  ASSERT_EQ(QDK_DArrayCreate(12, nullptr, &a), QM_OK);
  // Creation allocates no element storage; the count is the upper bound plus one, so -1 means
  // empty.
  EXPECT_EQ(a->pBuffer, nullptr);
  EXPECT_EQ(a->lCapacity, 0);
  EXPECT_EQ(a->lUpperBound, -1);
  EXPECT_EQ(QDK_DArrayDestroy(a), QM_OK);
  EXPECT_EQ(QDK_DArrayDestroy(nullptr), QM_ERR_BAD_ARG);
}

TEST(DArray, AddGrowsByTheSteppedPolicy) {
  // Each row gives a running total, not a number of further adds, so the rows must stay in
  // ascending order. Rows come in pairs around a boundary: 96 elements still fit in 96, and the
  // 97th raises the capacity by 320 to 416. The step shrinks again for large arrays: 20512 grows
  // by 128 to 20640, and 204832 by 32 to 204864.
  struct Step {
    MLong adds;     // element count after the adds
    MLong capacity; // capacity then
  } steps[] = {{1, 32},         {32, 32},         {33, 64},         {64, 64},
               {65, 96},        {96, 96},         {97, 416},        {416, 416},
               {417, 736},      {737, 1056},      {1057, 2080},     {4129, 5152},
               {5153, 5664},    {20512, 20512},   {20513, 20640},   {204832, 204832},
               {204833, 204864}};
  IntArray arr;
  MLong added = 0;
  for (const Step &s : steps) {
    while (added < s.adds) {
      // -2 is neither a valid index nor the -1 of a failed add, so a call that left index
      // unwritten would be noticed.
      MLong index = -2;
      // The running count is also the stored value, so element i must hold i; the loop after the
      // last row relies on this.
      ASSERT_EQ(QDK_DArrayAdd(arr.a, &added, &index), QM_OK);
      ASSERT_EQ(index, added);
      ++added;
    }
    EXPECT_EQ(arr.a->lCapacity, s.capacity) << "after " << s.adds << " adds";
  }
  // The buffer is fetched only after the last add, because growth may move it.
  const MLong *buf = static_cast<const MLong *>(arr.a->pBuffer);
  for (MLong i = 0; i < added; ++i) ASSERT_EQ(buf[i], i);
}

TEST(DArray, GrowAndSetSize) {
  // Requested capacities round up to a multiple of 8: "set" 10 gives 16, and "grow" 45 gives 32 +
  // 45 = 77, hence 80. A "set" below the current count is refused instead of dropping elements.
  // "extra" takes no argument, so its arg is ignored.
  struct Case {
    MLong fill;       // elements added first (capacity 32 when > 0)
    const char *op;   // "set", "grow" or "extra"
    MLong arg;
    MRESULT rc;
    MLong capacity;
  } cases[] = {
      {3, "set", 10, QM_OK, 16},
      {3, "set", 2, QM_ERR_BAD_ARG, 32},
      {3, "set", 0, QM_ERR_BAD_ARG, 32},
      {3, "set", 32, QM_OK, 32},
      {3, "set", 3, QM_OK, 8},
      {8, "set", 8, QM_OK, 32},      // rounded count equals the count: unchanged
      {0, "set", 0, QM_OK, 0},
      {0, "set", 5, QM_OK, 8},
      {8, "extra", 0, QM_OK, 32},
      {9, "extra", 0, QM_OK, 16},
      {3, "grow", 29, QM_OK, 32},    // room for 29 more
      {3, "grow", 30, QM_OK, 64},    // capacity + 30, rounded to 8
      {3, "grow", 45, QM_OK, 80},
      {3, "grow", -29, QM_OK, 32},   // room for 29
      {3, "grow", -30, QM_OK, 64},   // no room: one policy step
      {3, "grow", 0, QM_OK, 64},     // k = 0 always steps
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << "(" << c.arg << ") with " << c.fill);
    IntArray arr;
    for (MLong i = 0; i < c.fill; ++i) ASSERT_EQ(QDK_DArrayAdd(arr.a, &i, nullptr), QM_OK);
    MRESULT rc = 0;
    // The first letter of op selects the call, so a new operation needs a different initial.
    if (c.op[0] == 's') rc = QDK_DArraySetSize(arr.a, c.arg);
    if (c.op[0] == 'g') rc = QDK_DArrayGrow(arr.a, c.arg);
    if (c.op[0] == 'e') rc = QDK_DArrayFreeExtra(arr.a);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(arr.a->lCapacity, c.capacity);
    // The count and the elements must survive both refused calls and reallocations.
    EXPECT_EQ(arr.a->lUpperBound, c.fill - 1);
    for (MLong i = 0; i < c.fill; ++i) ASSERT_EQ(static_cast<MLong *>(arr.a->pBuffer)[i], i);
  }
  IntArray empty;
  empty.Fill({1, 2});
  // Removing all elements keeps the 32 places; only the FreeExtra call that follows releases the
  // buffer and returns the capacity to 0.
  QDK_DArrayRemoveAll(empty.a);
  EXPECT_EQ(empty.a->lCapacity, 32);
  EXPECT_EQ(QDK_DArrayFreeExtra(empty.a), QM_OK);
  EXPECT_EQ(empty.a->pBuffer, nullptr);
  EXPECT_EQ(empty.a->lCapacity, 0);
}

TEST(DArray, InsertRemoveMoveSwap) {
  using V = std::vector<MLong>;
  const MLong e = 99;
  {
    IntArray arr;
    arr.Fill({10, 20});
    EXPECT_EQ(QDK_DArrayInsertAt(arr.a, 0, &e), QM_OK);
    EXPECT_EQ(arr.Values(), (V{99, 10, 20}));
  }
  {
    IntArray arr;
    arr.Fill({10, 20});
    EXPECT_EQ(QDK_DArrayInsertAt(arr.a, 2, &e), QM_OK); // index = count appends
    EXPECT_EQ(arr.Values(), (V{10, 20, 99}));
    EXPECT_EQ(QDK_DArrayInsertAt(arr.a, 1, &e), QM_OK);
    EXPECT_EQ(arr.Values(), (V{10, 99, 20, 99}));
    // The count is 4 here, so index 4 would still append, while 5 would leave a gap.
    EXPECT_EQ(QDK_DArrayInsertAt(arr.a, 5, &e), QM_ERR_BAD_ARG);
    EXPECT_EQ(QDK_DArrayInsertAt(arr.a, -1, &e), QM_ERR_BAD_ARG);
    EXPECT_EQ(QDK_DArrayInsertAt(arr.a, 0, nullptr), QM_ERR_BAD_ARG);
    // An element taken from the array itself, from the part that moves.
    MVoid *third = nullptr;
    QDK_DArrayGetAt(arr.a, 2, &third);
    // The value 20 must be taken before the shift. Once the elements have moved up by one, slot 2
    // holds 99, and reading through the old pointer would insert that instead.
    EXPECT_EQ(QDK_DArrayInsertAt(arr.a, 0, third), QM_OK);
    EXPECT_EQ(arr.Values(), (V{20, 10, 99, 20, 99}));
  }
  {
    IntArray empty;
    EXPECT_EQ(QDK_DArrayInsertAt(empty.a, 0, &e), QM_OK);
    EXPECT_EQ(empty.Values(), (V{99}));
  }
  // The meaning of x and y depends on op: source and destination index for "move", the two indices
  // for "swap", first index and number of elements for "remove". Removing 0x7FFFFFFF elements from
  // index 1 must fail even though the sum of the two does not fit in 32 bits.
  struct Case {
    const char *op;
    MLong x, y;
    MRESULT rc;
    V after;
  } cases[] = {
      {"move", 0, 2, QM_OK, {20, 30, 10}},
      {"move", 2, 0, QM_OK, {30, 10, 20}},
      {"move", 1, 1, QM_ERR_BAD_ARG, {10, 20, 30}},
      {"move", 0, 3, QM_ERR_BAD_ARG, {10, 20, 30}},
      {"swap", 0, 2, QM_OK, {30, 20, 10}},
      {"swap", -1, 2, QM_ERR_BAD_ARG, {10, 20, 30}},
      {"remove", 1, 2, QM_OK, {10}},
      {"remove", 1, 3, QM_ERR_BAD_ARG, {10, 20, 30}},
      {"remove", 0, 3, QM_OK, {}},
      {"remove", 0, 0, QM_ERR_BAD_ARG, {10, 20, 30}},
      {"remove", 3, 1, QM_ERR_BAD_ARG, {10, 20, 30}},
      {"remove", 1, 0x7FFFFFFF, QM_ERR_BAD_ARG, {10, 20, 30}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << "(" << c.x << ", " << c.y << ")");
    IntArray arr;
    arr.Fill({10, 20, 30});
    MBool done = 0;
    MRESULT rc = 0;
    if (c.op[0] == 'm') rc = QDK_DArrayMoveElement(arr.a, c.x, c.y, &done);
    if (c.op[0] == 's') rc = QDK_DArraySwapElement(arr.a, c.x, c.y, &done);
    if (c.op[0] == 'r') rc = QDK_DArrayRemoveAt(arr.a, c.x, c.y);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(arr.Values(), c.after);
    // RemoveAt has no done output, so the flag is compared only for the other two calls.
    if (c.op[0] != 'r') {
      EXPECT_EQ(done, rc == QM_OK ? 1 : 0);
    }
    // Removal never shrinks the buffer in these cases, even when all three elements go.
    EXPECT_EQ(arr.a->lCapacity, 32);
  }
}

TEST(DArray, AccessAndFind) {
  IntArray arr;
  arr.Fill({5, 7, 5, 9});
  // Starting from a non-null pointer shows that an invalid index makes GetAt write null, although
  // it still returns QM_OK.
  MVoid *p = reinterpret_cast<MVoid *>(1);
  for (MLong bad : {-1, 4}) {
    EXPECT_EQ(QDK_DArrayGetAt(arr.a, bad, &p), QM_OK);
    EXPECT_EQ(p, nullptr);
  }
  ASSERT_EQ(QDK_DArrayGetAt(arr.a, 1, &p), QM_OK);
  EXPECT_EQ(p, static_cast<MLong *>(arr.a->pBuffer) + 1); // the element itself
  const MLong v = 8;
  EXPECT_EQ(QDK_DArraySetAt(arr.a, 1, &v), QM_OK);
  EXPECT_EQ(QDK_DArraySetAt(arr.a, 4, &v), QM_OK); // invalid index: nothing
  EXPECT_EQ(arr.Values(), (std::vector<MLong>{5, 8, 5, 9}));
  EXPECT_EQ(QDK_DArraySetAt(arr.a, 0, nullptr), QM_ERR_BAD_ARG);

  // 5 is neither answer, so both results must have been written by the call.
  MBool valid = 5;
  EXPECT_EQ(QDK_DArrayIsValidIndex(arr.a, 3, &valid), QM_OK);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(QDK_DArrayIsValidIndex(arr.a, 4, &valid), QM_OK);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(QDK_DArrayIsValidIndex(arr.a, 0, nullptr), QM_ERR_BAD_ARG);
  MLong ub = 0, count = 0;
  EXPECT_EQ(QDK_DArrayGetUpperBound(arr.a, &ub), QM_OK);
  EXPECT_EQ(QDK_DArrayGetCount(arr.a, &count), QM_OK);
  EXPECT_EQ(ub, 3);
  EXPECT_EQ(count, 4);
  MVoid *buf = nullptr;
  EXPECT_EQ(QDK_DArrayGetBuffer(arr.a, &buf), QM_OK);
  EXPECT_EQ(buf, arr.a->pBuffer);

  // The key 5 is stored at 0 and 2, and the lowest index wins. An absent key such as 6 is no
  // error: the call returns QM_OK with index -1.
  struct Case {
    MLong key, index;
  } finds[] = {{5, 0}, {8, 1}, {9, 3}, {6, -1}};
  for (const Case &c : finds) {
    MLong index = 77;
    EXPECT_EQ(QDK_DArrayFind(arr.a, &c.key, &index), QM_OK);
    EXPECT_EQ(index, c.index) << "key " << c.key;
  }
  EXPECT_EQ(QDK_DArrayFind(arr.a, nullptr, nullptr), QM_ERR_BAD_ARG);
  EXPECT_EQ(QDK_DArrayFind(nullptr, &v, nullptr), QM_ERR_BAD_ARG);
}

// On a static heap too small for the next growth step the array reports 4
// and keeps its elements; moving an element needs a temporary on the heap.
TEST(DArray, FailedGrowthLeavesTheArray) {
  // The next growth step needs 64 * 4 = 256 bytes while the old buffer still occupies its 128,
  // which these 272 bytes cannot hold.
  alignas(16) static MByte block[16 + 32 * 8];
  MHandle heap = MMemMgrCreate(block, sizeof(block));
  IntArray arr(heap);
  for (MLong i = 0; i < 32; ++i) ASSERT_EQ(QDK_DArrayAdd(arr.a, &i, nullptr), QM_OK);
  MLong index = 0;
  const MLong v = 32;
  EXPECT_EQ(QDK_DArrayAdd(arr.a, &v, &index), QM_ERR_NO_MEMORY);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(QDK_DArrayInsertAt(arr.a, 0, &v), QM_ERR_NO_MEMORY);
  EXPECT_EQ(QDK_DArraySetSize(arr.a, 64), QM_ERR_NO_MEMORY);
  EXPECT_EQ(arr.a->lCapacity, 32);
  EXPECT_EQ(arr.a->lUpperBound, 31);
  for (MLong i = 0; i < 32; ++i) ASSERT_EQ(static_cast<MLong *>(arr.a->pBuffer)[i], i);
  // The record (2 units) and the 128-byte buffer (5 units) leave one unit,
  // enough for the temporary of a move.
  MBool done = 0;
  EXPECT_EQ(QDK_DArrayMoveElement(arr.a, 0, 31, &done), QM_OK);
  EXPECT_EQ(static_cast<MLong *>(arr.a->pBuffer)[31], 0);
  // Takes the last free unit, so the temporary that swap and move need can no longer be allocated,
  // even for neighbouring elements.
  MVoid *rest = MMemAlloc(heap, 16);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(QDK_DArraySwapElement(arr.a, 0, 1, &done), QM_ERR_NO_MEMORY);
  EXPECT_EQ(QDK_DArrayMoveElement(arr.a, 0, 1, &done), QM_ERR_NO_MEMORY);
  MMemFree(heap, rest);
  QDK_DArrayDestroy(arr.a);
  // Without this, the destructor of arr would destroy the same array a second time.
  arr.a = nullptr;
}
