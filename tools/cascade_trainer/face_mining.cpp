/*
 * face_mining.cpp - scene windows the stages so far accept.
 */
#include "tools/cascade_trainer/face_mining.h"

#include <dirent.h>

#include <algorithm>
#include <random>

namespace trainer {

// A folder that cannot be opened gives an empty list, and images that are unreadable or too large
// are skipped without a message.
std::vector<GreyImage> ReadScenes(const std::string &dir, int maxSide) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pgm") == 0) names.push_back(n);
    }
    closedir(d);
  }
  // readdir promises no order, and scene indices feed the seeded job order, so without sorting a
  // seed would not repeat its windows.
  std::sort(names.begin(), names.end());
  std::vector<GreyImage> out;
  for (const std::string &n : names) {
    GreyImage g;
    if (ReadPgm(dir + "/" + n, &g) && std::max(g.width, g.height) <= maxSide) out.push_back(g);
  }
  return out;
}

SceneNegatives::SceneNegatives(std::vector<GreyImage> scenes, int scaleCount, int kFrom, int kTo,
                               uint64_t seed, int threads)
    : scenes_(std::move(scenes)), scaleCount_(scaleCount), seed_(seed), threads_(threads) {
  // Reads the member, since the parameter has been moved from. Mirrored images share the index of
  // their scene.
  for (const GreyImage &g : scenes_) mirrored_.push_back(Mirrored(g));
  for (int s = 0; s < (int)scenes_.size(); ++s)
    for (int k = kFrom; k <= kTo; ++k)
      for (int m = 0; m < 2; ++m) jobs_.push_back({s, k, m == 1});
}

int SceneNegatives::operator()(FaceSampleSet &set, const FaceModel &model, int stage, int wanted) {
  last = ScanCounts();
  std::vector<Job> order = jobs_;
  std::mt19937_64 rng(seed_ * 0x2545F4914F6CDD1Dull + 0xBEEF + (uint64_t)stage);
  // A shuffle written out draw by draw. The draws of std::shuffle are left to the library, so its
  // order could differ between platforms.
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng() % i]);
  const std::vector<uint8_t> table = model.stages.empty() ? std::vector<uint8_t>() : WriteFaceTable(model);
  // Spreads the negatives over many jobs: 2000 wanted means at most 4 per job and pass, and
  // anything under 500 still allows 1.
  const int quota = std::max(1, wanted / 500);
  // The batch grows with the thread count, but hits are merged in job order and merging stops at
  // the wanted count. A larger batch only scans more windows that go unused.
  const int batch = std::max(1, threads_) * 4;
  int added = 0;
  for (int pass = 0; pass < 6 && added < wanted; ++pass) {
    for (size_t first = 0; first < order.size() && added < wanted; first += batch) {
      const int n = (int)std::min<size_t>(batch, order.size() - first);
      std::vector<std::vector<WindowHit>> hits(n);
      std::vector<ScanCounts> counts(n);
      const int workers = std::max(1, std::min(threads_, n));
      // Each worker builds one scanner and reuses it for every workers-th job: with 4 workers,
      // worker 1 takes jobs 1, 5, 9 and so on. It writes only to its own jobs' slots.
      ParallelFor(workers, workers, [&](int t) {
        SceneScanner scanner(table, scaleCount_);
        for (int j = t; j < n; j += workers) {
          const Job &job = order[first + j];
          const GreyImage &g = job.mirror ? mirrored_[job.scene] : scenes_[job.scene];
          if (scanner.Set(g)) scanner.Scan(job.k, pass, &hits[j], &counts[j]);
        }
      });
      // Serial on purpose: the order of Add calls and the totals in last must not depend on which
      // worker finished first. Jobs after the wanted count is reached are not counted.
      for (int j = 0; j < n && added < wanted; ++j) {
        const Job &job = order[first + j];
        const GreyImage &g = job.mirror ? mirrored_[job.scene] : scenes_[job.scene];
        last.positions += counts[j].positions;
        last.sixSegment += counts[j].sixSegment;
        last.edge += counts[j].edge;
        last.accepted += counts[j].accepted;
        const std::vector<WindowHit> &h = hits[j];
        const int take = std::min<int>({quota, (int)h.size(), wanted - added});
        // The side comes from the receiving set, so its ladder must match scaleCount_, or the
        // square cut here would differ from the window scanned.
        const int side = set.Side(job.k);
        std::vector<uint8_t> tile((size_t)side * side);
        for (int i = 0; i < take; ++i) {
          // Even steps through the hits: 10 hits with 4 to take give indices 0, 2, 5 and 7. With
          // no hits take is 0 and the division is not reached.
          const WindowHit &w = h[(size_t)i * h.size() / take];
          for (int y = 0; y < side; ++y)
            std::copy_n(&g.px[(size_t)(w.y + y) * g.width + w.x], side, &tile[(size_t)y * side]);
          set.Add(job.k, -1, tile.data());
          ++added;
        }
      }
    }
  }
  return added;
}

TileNegatives::TileNegatives(std::vector<Tile> tiles, int scaleCount, uint64_t seed, int threads)
    : tiles_(std::move(tiles)), scaleCount_(scaleCount), seed_(seed), threads_(threads) {}

// Works through the shuffled pool in batches and stops once enough are found, so later batches are
// never prepared. It may return fewer than wanted.
int TileNegatives::operator()(FaceSampleSet &set, const FaceModel &model, int stage, int wanted) {
  std::vector<int> order(tiles_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = (int)i;
  std::mt19937_64 rng(seed_ * 0x9E3779B97F4A7C15ull + 0x7A47 + (uint64_t)stage);
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng() % i]);
  const size_t batch = 4096;
  int added = 0;
  lastVisited = 0;
  for (size_t first = 0; first < order.size() && added < wanted; first += batch) {
    const size_t n = std::min(batch, order.size() - first);
    // A scratch set holds the batch for testing, so rejected windows never enter the caller's set.
    FaceSampleSet some(scaleCount_);
    for (size_t i = 0; i < n; ++i) some.Add(tiles_[order[first + i]].k, -1, tiles_[order[first + i]].px.data());
    if (!some.Finish()) break;
    const std::vector<FaceSample> &s = some.samples();
    // Bytes, not vector<bool>, whose packed bits could not be written from several threads at
    // once.
    std::vector<uint8_t> accepted(s.size());
    ParallelFor((int)s.size(), threads_, [&](int i) {
      // Windows with zero inverse deviation are refused because TrainFaceStage would leave them
      // out, and they would fill places without training anything.
      accepted[i] = s[i].invDev != 0 && FaceCascadeAccepts(model, some, s[i]);
    });
    /* In the order they were offered, whatever order the set keeps. */
    std::vector<int> byOffer(n, -1);
    // Maps each offer to its sample. An offer with no sample in the set stays -1 and is passed
    // over below.
    for (size_t i = 0; i < s.size(); ++i) byOffer[s[i].added] = (int)i;
    for (size_t i = 0; i < n && added < wanted; ++i) {
      // Counts rejected windows too, and stops with the one that fills the request, so added over
      // lastVisited is the acceptance rate.
      ++lastVisited;
      const int j = byOffer[i];
      if (j < 0 || !accepted[j]) continue;
      const Tile &t = tiles_[order[first + i]];
      set.Add(t.k, -1, t.px.data());
      ++added;
    }
  }
  return added;
}

}  // namespace trainer
