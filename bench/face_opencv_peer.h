// What the face benchmarks share for their OpenCV side: the frontal cascade
// the face tests' converted model comes from, set up for single-thread runs,
// and a console reporter that keeps every run's time and counters so that
// the program can print the ratios to the peer after the runs.
#ifndef QM_BENCH_FACE_OPENCV_PEER_H
#define QM_BENCH_FACE_OPENCV_PEER_H

#include <benchmark/benchmark.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#ifdef QM_BENCH_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

namespace face_bench {

// Loads the cascade into *cascade and limits OpenCV to one thread; false
// (and the run marked skipped) when it does not load. The images are given
// as cv::Mat, which keeps detectMultiScale on its CPU path.
inline bool LoadFrontalCascade(benchmark::State &state, cv::CascadeClassifier *cascade) {
  cv::setNumThreads(1);
  if (!cascade->load(QM_OPENCV_FRONTAL_CASCADE)) {
    state.SkipWithError("cannot load " QM_OPENCV_FRONTAL_CASCADE);
    return false;
  }
  return true;
}

}  // namespace face_bench
#endif

namespace face_bench {

class RunRecorder : public benchmark::ConsoleReporter {
 public:
  struct Result {
    double realTime = 0;  // in the run's time unit
    std::map<std::string, double> counters;
  };

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const auto &run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        Result &r = results_[run.benchmark_name()];
        r.realTime = run.GetAdjustedRealTime();
        for (const auto &c : run.counters) r.counters[c.first] = c.second.value;
      }
    ConsoleReporter::ReportRuns(runs);
  }

  // The run of that name, or null when it did not run (filtered, skipped).
  const Result *Find(const std::string &name) const {
    auto it = results_.find(name);
    return it == results_.end() ? nullptr : &it->second;
  }

  // Prints peer time / our time for each {ours, peer} pair of run names.
  void PrintRatios(const char *const (*pairs)[2], size_t count) const {
    printf("\nratio (peer time / our time, one thread; above 1: ours is faster):\n");
    for (size_t i = 0; i < count; ++i) {
      const Result *ours = Find(pairs[i][0]), *peer = Find(pairs[i][1]);
      if (ours && peer && ours->realTime > 0)
        printf("  %-22s vs %-26s %.3f\n", pairs[i][0], pairs[i][1], peer->realTime / ours->realTime);
      else
        printf("  %-22s vs %-26s (not run)\n", pairs[i][0], pairs[i][1]);
    }
  }

 private:
  std::map<std::string, Result> results_;
};

// A benchmark program's main: every run, then the ratios of the pairs.
inline int RunAndPrintRatios(int argc, char **argv, const char *const (*pairs)[2], size_t count) {
  benchmark::Initialize(&argc, argv);
  RunRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  recorder.PrintRatios(pairs, count);
  benchmark::Shutdown();
  return 0;
}

}  // namespace face_bench

#endif
