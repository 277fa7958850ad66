// Static heap against the process heap (libc malloc) on one mixed trace of
// allocations, releases and resizes. The "Ratio" case runs both on the same
// trace inside one benchmark and reports static time / process time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "qmmem.h"

namespace {

enum class Op { kAlloc, kFree, kRealloc };

struct Step {
  Op op;
  unsigned slot;
  MDWord size;
};

constexpr unsigned kSlots = 512;
constexpr size_t kHeapBytes = 8u << 20;

// Mostly small records (16 to 256 bytes), some line buffers (1 to 8 KiB);
// about half allocations, a third releases, the rest resizes.
std::vector<Step> MakeTrace() {
  std::mt19937 rng(1234);
  std::vector<Step> trace;
  trace.reserve(20000);
  for (int i = 0; i < 20000; ++i) {
    const unsigned r = rng() % 100;
    const unsigned slot = rng() % kSlots;
    const MDWord size = (rng() % 10 == 0) ? 1024 + rng() % 7168 : 16 + rng() % 241;
    trace.push_back({r < 50 ? Op::kAlloc : (r < 83 ? Op::kFree : Op::kRealloc), slot, size});
  }
  return trace;
}

const std::vector<Step> &Trace() {
  static const std::vector<Step> *trace = new std::vector<Step>(MakeTrace());
  return *trace;
}

void RunTrace(MHandle heap, const std::vector<Step> &trace, MVoid **slots) {
  for (const Step &s : trace) {
    MVoid *&p = slots[s.slot];
    switch (s.op) {
    case Op::kAlloc:
      MMemFree(heap, p);
      p = MMemAlloc(heap, s.size);
      if (p != MNull) static_cast<MByte *>(p)[0] = 1;
      break;
    case Op::kFree:
      MMemFree(heap, p);
      p = MNull;
      break;
    case Op::kRealloc:
      if (p != MNull) {
        MVoid *q = MMemRealloc(heap, p, s.size);
        if (q != MNull) p = q;
      }
      break;
    }
  }
  for (unsigned i = 0; i < kSlots; ++i) {
    MMemFree(heap, slots[i]);
    slots[i] = MNull;
  }
  benchmark::ClobberMemory();
}

struct StaticBlock {
  StaticBlock() : bytes(kHeapBytes), heap(MMemMgrCreate(bytes.data(), static_cast<MLong>(kHeapBytes))) {}
  std::vector<MByte> bytes;
  MHandle heap;
};

void BM_StaticHeap(benchmark::State &state) {
  StaticBlock block;
  std::vector<MVoid *> slots(kSlots, MNull);
  for (auto _ : state) RunTrace(block.heap, Trace(), slots.data());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Trace().size()));
}

void BM_ProcessHeap(benchmark::State &state) {
  std::vector<MVoid *> slots(kSlots, MNull);
  for (auto _ : state) RunTrace(MNull, Trace(), slots.data());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Trace().size()));
}

// Both heaps on the same trace in alternation; the counter is the ratio of
// their total times (below 1: the static heap is faster).
void BM_Ratio(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  StaticBlock block;
  std::vector<MVoid *> slots(kSlots, MNull);
  Clock::duration staticTime{}, processTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RunTrace(block.heap, Trace(), slots.data());
    const auto t1 = Clock::now();
    RunTrace(MNull, Trace(), slots.data());
    const auto t2 = Clock::now();
    staticTime += t1 - t0;
    processTime += t2 - t1;
  }
  state.counters["static_over_process"] =
      static_cast<double>(staticTime.count()) / static_cast<double>(processTime.count());
}

} // namespace

BENCHMARK(BM_StaticHeap);
BENCHMARK(BM_ProcessHeap);
BENCHMARK(BM_Ratio);
