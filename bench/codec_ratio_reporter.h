// A console reporter that keeps each benchmark's time (the median when it
// is repeated) and prints, after the runs, the speed ratio peer time / our
// time for each pair "<what>/peer" and "<what>/ours" (above 1: ours is
// faster).
#ifndef QM_BENCH_CODEC_RATIO_REPORTER_H
#define QM_BENCH_CODEC_RATIO_REPORTER_H

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <string>

class CodecRatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit CodecRatioReporter(const char *peer) : peer_(peer) {}
  // labels: the peer's name for a pair whose <what> is listed, in place of
  // peer.
  CodecRatioReporter(const char *peer, const std::map<std::string, std::string> &labels)
      : peer_(peer), labels_(labels) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Iteration && !medians_.count(run.run_name.str()))
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
        medians_[run.run_name.str()] = true;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto &kv : times_) {
      const std::string &name = kv.first;
      size_t at = name.find("/ours");
      if (at == std::string::npos) continue;
      auto peer = times_.find(name.substr(0, at) + "/peer" + name.substr(at + 5));
      if (peer == times_.end()) continue;
      const std::string what = name.substr(0, at);
      auto label = labels_.find(what);
      printf("speed ratio %s (%s time / ours): %.2f\n", what.c_str(),
             label != labels_.end() ? label->second.c_str() : peer_, peer->second / kv.second);
    }
  }

 private:
  const char *peer_;
  std::map<std::string, std::string> labels_;
  std::map<std::string, double> times_;
  std::map<std::string, bool> medians_;
};

// Runs the registered benchmarks with the ratio printer; the body of main.
inline int RunCodecBenchmarks(int argc, char **argv, const char *peer,
                              const std::map<std::string, std::string> &labels = {}) {
  benchmark::Initialize(&argc, argv);
  CodecRatioReporter reporter(peer, labels);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

#endif  // QM_BENCH_CODEC_RATIO_REPORTER_H
