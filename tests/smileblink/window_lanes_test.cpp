// The cascade over windows side by side gives, window by window, exactly
// what the one-window evaluator gives: the vector kernel on windows two
// columns apart, within a short span and beyond it, with lanes left out;
// the row form whatever order the walk takes; the scattered form; and the
// list form against the stage-by-stage batch evaluator. The trained eye
// and smile cascades run on noise, on a smooth ramp and on flat patches.
#include "smileblink/cascade/window_lanes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/cpu_features.h"
#include "qmsmileblink.h"
#include "smileblink/cascade/cascade_eval.h"
#include "smileblink/core/qaf_integral.h"
#include "smileblink/engine/blink_engine.h"
#include "smileblink/engine/scan_common.h"
#include "smileblink/engine/smile_engine.h"
#include "smileblink/model/trained_cascades.h"

namespace {

using qsb::kWindowLanes;

// One engine's cascade on its sums, filled from a work image.
struct Sums {
  SmileEngine *smile = nullptr;
  BlinkEngine *blink = nullptr;
  qsb::ScaledHaarCascade *c = nullptr;
  afImage *work = nullptr;
  MLong scales = 0;

  explicit Sums(bool eye) {
    if (eye) {
      const qsb::CascadeBlob b = qsb::TrainedCascade(qsb::kCascEye);
      if (!b.data || qsb::InitBlinkEngineFromBlob(nullptr, &blink, b.data, b.length) != 0) return;
      c = blink->eyeCascade, work = blink->workImage, scales = kBlinkScales;
    } else {
      const qsb::CascadeBlob s = qsb::TrainedCascade(qsb::kCascSmile27);
      const qsb::CascadeBlob k = qsb::TrainedCascade(qsb::kCascKidSmileOnly32);
      if (!s.data || !k.data ||
          qsb::InitSmileEngineFromBlobs(nullptr, &smile, 2, s.data, s.length, k.data, k.length) !=
              0)
        return;
      c = smile->smileCascade, work = smile->workImage, scales = kSmileScales;
    }
  }
  ~Sums() {
    if (smile) QSSD_UninitSmileEngine(nullptr, &smile);
    if (blink) QSBD_UninitBlinkEngine(nullptr, &blink);
  }
  // picture 0: noise; 1: a ramp with a little noise; 2: noise with flat
  // blocks.
  void Fill(int picture, uint32_t seed) {
    std::mt19937 rng(seed);
    for (MLong y = 0; y < work->height; ++y)
      for (MLong x = 0; x < work->width; ++x) {
        int v = (int)(rng() % 256);
        if (picture == 1) v = 40 + 2 * x + y + (int)(rng() % 9);
        if (picture == 2 && ((x / 12 + y / 10) % 2 == 0)) v = 90;
        work->data[(size_t)y * work->rowBytes + x] = (MByte)(v > 255 ? 255 : v);
      }
    qsb::qafIntegral(work, &c->sumHeader, &c->sqSumHeader);
  }
  void Select(MLong slot) {
    qsb::afOneTimeForSetImages(c, slot);
    qsb::afSetImagesForHaarClassifierCascade(c, slot);
  }
  bool Inside(MLong x, MLong y, MLong slot) const { return qsb::WindowInside(c, slot, x, y); }
};

struct Window {
  MLong result;
  MInt64 margin;
};

Window Reference(const qsb::ScaledHaarCascade *c, MLong x, MLong y) {
  Window w = {0, -12345};
  w.result = qsb::afRunHaarClassifierCascade(c, x, y, &w.margin);
  return w;
}

qsb::WindowLanesFn Kernel() { return qsb::ChooseWindowLanes(qm::ReadCpuFeatures()); }

// Calls visit(sums, slot) for both cascades, every picture and every slot
// (selected).
template <typename Visit>
void ForEachSlot(uint32_t seed, Visit visit) {
  for (bool eye : {true, false}) {
    Sums s(eye);
    ASSERT_NE(s.c, nullptr) << "trained cascades are part of the build";
    for (int picture = 0; picture < 3; ++picture) {
      s.Fill(picture, seed + picture);
      for (MLong slot = 0; slot < s.scales; ++slot) {
        s.Select(slot);
        visit(s, slot);
      }
    }
  }
}

TEST(WindowLanes, KernelLanesEqualOneWindowAtATime) {
  const qsb::WindowLanesFn lanes = Kernel();
  if (!lanes) GTEST_SKIP() << "no vector kernel for this processor";
  std::mt19937 rng(5);
  int checked[4] = {0, 0, 0, 0};  // by result: flat, rejected early, late, passed
  ForEachSlot(100, [&](Sums &s, MLong slot) {
    // Groups: two columns apart; random gaps within the span; one lane
    // beyond it; each with a random set of lanes left out.
    for (int trial = 0; trial < 120; ++trial) {
      const int kind = trial % 3;
      MLong xs[kWindowLanes], ys[kWindowLanes];
      MLong x = (MLong)(rng() % 8), y = (MLong)(rng() % 12);
      for (MLong k = 0; k < kWindowLanes; ++k) {
        xs[k] = kind == 0 ? x + 2 * k : x + (k ? xs[k - 1] - x + (MLong)(rng() % 4) : 0);
        ys[k] = y;
      }
      if (kind == 2) xs[7] = x + 30;
      bool inside = true;
      for (MLong k = 0; k < kWindowLanes; ++k) inside = inside && s.Inside(xs[k], ys[k], slot);
      if (!inside) continue;
      MLong positions[kWindowLanes], invDevs[kWindowLanes], passed[kWindowLanes];
      MInt64 margins[kWindowLanes];
      MLong live = 0;
      for (MLong k = 0; k < kWindowLanes; ++k) {
        positions[k] = xs[k] + ys[k] * s.c->sumHeader.width;
        invDevs[k] = 0;
        passed[k] = -7, margins[k] = -7;
        if (qsb::afRunPositionTb(s.c, positions[k], &invDevs[k]) && rng() % 5 != 0) live |= 1 << k;
      }
      const MLong going = lanes(s.c, positions, invDevs, live, passed, margins);
      EXPECT_EQ(going & ~live, 0);
      for (MLong k = 0; k < kWindowLanes; ++k) {
        const Window want = Reference(s.c, xs[k], ys[k]);
        if (!(live & (1 << k))) {
          EXPECT_EQ(passed[k], -7) << "a lane left out is not written";
          ++checked[0];
          continue;
        }
        if (going & (1 << k))
          passed[k] = qsb::ContinueStages(s.c, positions[k], invDevs[k], passed[k], &margins[k]);
        const MLong got = passed[k] == s.c->stageCount ? -1 : passed[k] + 1;
        ASSERT_EQ(got, want.result) << "slot " << slot << " kind " << kind << " lane " << k;
        ASSERT_EQ(margins[k], want.margin) << "slot " << slot << " kind " << kind << " lane " << k;
        ++checked[want.result == -1 ? 3 : want.result <= 2 ? 1 : 2];
      }
    }
  });
  for (int k = 0; k < 4; ++k) EXPECT_GT(checked[k], 50) << "kind of window " << k;
}

TEST(WindowLanes, RowAndScatteredFormsEqualOneWindowAtATime) {
  const qsb::WindowLanesFn lanes = Kernel();
  std::mt19937 rng(9);
  ForEachSlot(200, [&](Sums &s, MLong slot) {
    // Rows at the grid steps the scans use and a few more.
    for (double step : {2.0, 2.011357, 2.313061, 2.66002, 4.0}) {
      std::vector<MLong> xs;
      for (int i = 0; i < qsb::kRowWindows; ++i) {
        const MLong x = (MLong)(i * step + 0.5);
        if (!s.Inside(x, 0, slot)) break;
        xs.push_back(x);
      }
      for (MLong y = 0; s.Inside(0, y, slot) && !xs.empty(); y += 3) {
        if (!s.Inside(xs.back(), y, slot)) break;
        // Every window once in a walk of random strides (1 or 2), then
        // all of them again, asked a second time.
        qsb::WindowRow row(lanes, s.c, xs.data(), y, (MLong)xs.size());
        std::vector<bool> seen(xs.size(), false);
        for (size_t i = 0; i < xs.size(); i += 1 + rng() % 2) {
          const Window want = Reference(s.c, xs[i], y);
          MInt64 margin = -12345;
          ASSERT_EQ(row.At((MLong)i, &margin), want.result) << slot << " " << step << " " << i;
          ASSERT_EQ(margin, want.margin);
        }
        for (size_t i = 0; i < xs.size(); ++i) {
          const Window want = Reference(s.c, xs[i], y);
          MInt64 margin = -12345;
          ASSERT_EQ(row.At((MLong)i, &margin), want.result) << slot << " " << step << " " << i;
          ASSERT_EQ(margin, want.margin);
        }
      }
    }
    if (!lanes) return;
    // Scattered windows in row order, as the eye search's second look
    // meets them.
    std::vector<MLong> xs, ys;
    for (MLong y = 0; y < s.c->sumHeader.height; ++y)
      for (MLong x = 0; x < s.c->sumHeader.width; x += 2)
        if (rng() % 3 == 0 && s.Inside(x, y, slot)) xs.push_back(x), ys.push_back(y);
    for (size_t j0 = 0; j0 < xs.size(); j0 += kWindowLanes) {
      const MLong n = (MLong)std::min<size_t>(kWindowLanes, xs.size() - j0);
      MLong results[kWindowLanes];
      MInt64 margins[kWindowLanes];
      for (MLong k = 0; k < n; ++k) margins[k] = -12345;
      qsb::RunScatteredWindows(lanes, s.c, &xs[j0], &ys[j0], n, results, margins);
      for (MLong k = 0; k < n; ++k) {
        const Window want = Reference(s.c, xs[j0 + k], ys[j0 + k]);
        ASSERT_EQ(results[k], want.result);
        ASSERT_EQ(margins[k], want.margin);
      }
    }
  });
}

MLong AnswerTwo(MLong, MVoid *) { return 2; }

TEST(WindowLanes, ListFormEqualsTheStageByStageBatch) {
  const qsb::WindowLanesFn lanes = Kernel();
  if (!lanes) GTEST_SKIP() << "no vector kernel for this processor";
  ForEachSlot(300, [&](Sums &s, MLong slot) {
    // The smile scans' lists: rows of windows two columns apart (every
    // second one as well), flat ones with inverse deviation 0.
    for (MLong stride : {1, 2}) {
      std::vector<MLong> pos, inv;
      for (MLong y = 0; y < s.c->sumHeader.height; y += 2)
        for (MLong x = 0; s.Inside(x, y, slot) && pos.size() < 800; x += 2 * stride) {
          MLong d = 0;
          qsb::afRunPositionTb(s.c, x + y * s.c->sumHeader.width, &d);
          pos.push_back(x + y * s.c->sumHeader.width), inv.push_back(d);
        }
      const MLong n = (MLong)pos.size();
      std::vector<MLong> p1 = pos, i1 = inv, p2 = pos, i2 = inv, scores(n), s1(n, -1), s2(n, -1);
      std::vector<MInt64> m1(n, 77), m2(n, 77);
      MLong count1 = n, count2 = n, survivors1 = -1, survivors2 = -1;
      // A callback keeps the batch on its stage-by-stage path.
      qsb::afRunLookTbOrigin(s.c, m1.data(), s1.data(), p1.data(), i1.data(), scores.data(),
                             &survivors1, &count1, AnswerTwo, nullptr);
      qsb::RunListLanes(lanes, s.c, m2.data(), s2.data(), p2.data(), i2.data(), &survivors2,
                        &count2);
      ASSERT_EQ(survivors2, survivors1) << "slot " << slot;
      ASSERT_EQ(count2, count1);
      for (MLong k = 0; k < survivors1; ++k) {
        EXPECT_EQ(p2[k], p1[k]);
        EXPECT_EQ(i2[k], i1[k]);
        EXPECT_EQ(m2[k], m1[k]);
      }
      for (MLong k = 0; k < count1; ++k) EXPECT_EQ(s2[k], s1[k]);
    }
  });
}

}  // namespace
