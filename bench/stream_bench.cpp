// Stream throughput against libc: MStreamRead of a 4 MiB file at 1, 16 and
// 4096 bytes per call against fread, and writes into a growing memory stream
// against open_memstream. After the run the ratios (ours / libc's time) are
// printed; below 1 means faster than libc.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "qmstream.h"

namespace {

// Both sizes are multiples of the chunk sizes registered below, so the loops move exactly this
// many bytes. A 4 MiB pass takes 4194304 calls at 1 byte, 262144 at 16 and 1024 at 4096.
const long kFileBytes = 4L << 20;
const long kWriteBytes = 8L << 20;

// The first call writes the file and stores its path; later calls return the stored path. The
// process id in the name keeps concurrent runs from sharing a file. The 64 KiB block goes out 64
// times to make 4 MiB.
const std::string &BenchFile() {
  static std::string path;
  if (path.empty()) {
    path = "/tmp/qm_stream_bench_" + std::to_string(getpid()) + ".bin";
    FILE *f = fopen(path.c_str(), "wb");
    std::vector<char> block(65536);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    for (long n = 0; n < kFileBytes; n += static_cast<long>(block.size())) fwrite(block.data(), 1, block.size(), f);
    fclose(f);
  }
  return path;
}

void BM_MStreamRead(benchmark::State &state) {
  const MLong chunk = static_cast<MLong>(state.range(0));
  std::vector<char> buf(static_cast<size_t>(chunk));
  for (auto _ : state) {
    // Opening and closing belong to the timed iteration, here and in BM_fread, so both sides pay
    // for them and each pass starts at offset 0.
    HMSTREAM s = MStreamOpenFromFileS(BenchFile().c_str(), STREAM_READ);
    long total = 0;
    MLong n;
    while ((n = MStreamRead(s, buf.data(), chunk)) > 0) total += n;
    MStreamClose(s);
    // Keeps the total observable, so the compiler cannot discard the summing.
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_fread(benchmark::State &state) {
  const size_t chunk = static_cast<size_t>(state.range(0));
  std::vector<char> buf(chunk);
  for (auto _ : state) {
    FILE *f = fopen(BenchFile().c_str(), "rb");
    long total = 0;
    size_t n;
    while ((n = fread(buf.data(), 1, chunk, f)) > 0) total += static_cast<long>(n);
    fclose(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_MemStreamWrite(benchmark::State &state) {
  const MLong chunk = static_cast<MLong>(state.range(0));
  std::vector<char> buf(static_cast<size_t>(chunk), 'x');
  for (auto _ : state) {
    // A null block of size 0 starts an empty stream, so the cost of growing it to 8 MiB is part of
    // what is measured.
    HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
    for (long n = 0; n < kWriteBytes; n += chunk) MStreamWrite(s, buf.data(), chunk);
    benchmark::DoNotOptimize(MStreamGetSize(s));
    MStreamClose(s);
  }
  state.SetBytesProcessed(state.iterations() * kWriteBytes);
}

void BM_open_memstream(benchmark::State &state) {
  const size_t chunk = static_cast<size_t>(state.range(0));
  std::vector<char> buf(chunk, 'x');
  for (auto _ : state) {
    char *data = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&data, &size);
    for (long n = 0; n < kWriteBytes; n += static_cast<long>(chunk)) fwrite(buf.data(), 1, chunk, f);
    // open_memstream guarantees data and size only after a flush or close, so fclose must come
    // before size is used. The buffer then belongs to the caller, hence the free.
    fclose(f);
    benchmark::DoNotOptimize(size);
    free(data);
  }
  state.SetBytesProcessed(state.iterations() * kWriteBytes);
}

BENCHMARK(BM_MStreamRead)->Arg(1)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fread)->Arg(1)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemStreamWrite)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_open_memstream)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    // Aggregate rows such as means are left out. The key carries the argument, as in
    // "BM_fread/16", and a repeated run overwrites the earlier time.
    for (const auto &run : runs)
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    const char *pairs[][2] = {{"BM_MStreamRead/1", "BM_fread/1"},
                              {"BM_MStreamRead/16", "BM_fread/16"},
                              {"BM_MStreamRead/4096", "BM_fread/4096"},
                              {"BM_MemStreamWrite/64", "BM_open_memstream/64"},
                              {"BM_MemStreamWrite/4096", "BM_open_memstream/4096"}};
    printf("\nratio (ours / libc, time):\n");
    for (auto &p : pairs) {
      auto a = times_.find(p[0]), b = times_.find(p[1]);
      // A benchmark filter can leave one side of a pair without a time; such pairs are skipped.
      // All runs register the same time unit, so the quotient needs no conversion.
      if (a != times_.end() && b != times_.end() && b->second > 0)
        printf("  %-24s vs %-24s %.2f\n", p[0], p[1], a->second / b->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // The reporter has to see the runs before PrintRatios has anything to compare, and the file can
  // go only once the read benchmarks are done.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  unlink(BenchFile().c_str());
  return 0;
}
