// The decoder front end on the shared 12 MP JPEG benchmark picture (4000 x
// 3000, 4:2:0, quality 90, baseline): B,G,R rows through MCodec_DecodeScanlines
// against TurboJPEG's tjDecompress2 to BGR (single thread, its SIMD on), and
// the JPEG component alone delivering its planes, which shows the front
// end's own share (staging and the conversion to B,G,R). The ratio printed
// is TurboJPEG's time over ours (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "codec_ratio_reporter.h"
#include "jpeg_bench_picture.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"

#if defined(QM_BENCH_HAVE_TURBOJPEG)
#include <turbojpeg.h>

namespace {

// The output buffers, the pitch and the number of rows asked for all derive from these two
// constants and not from the JPEG header, so they must match the size of jpegbench::Picture(0).
constexpr int kW = 4000, kH = 3000;

// Owns the codec manager of one benchmark run. The destructor runs on every way out of the
// benchmark function, after the decoders created from the handle inside the loop have been
// destroyed.
struct Manager {
  hQMCM h = nullptr;
  Manager() {
    QMCM_Create(nullptr, &h);
    QMCM_RegisterEx(h, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, 2, 3, MDecoder_QJL2Create);
  }
  ~Manager() { QMCM_Destroy(h); }
};

// Stream, decoder and output format are set up and torn down inside each timed iteration, so their
// cost counts. Only the manager and the output buffer are made beforehand.
void FrontEnd(benchmark::State &state) {
  const std::string &jpeg = jpegbench::Picture(0);
  if (jpeg.empty()) return state.SkipWithError("no benchmark picture (needs ImageMagick and cjpeg)");
  Manager mgr;
  // Rounds the row up to a multiple of 4 bytes: (12000 + 3) / 4 * 4 = 12000, so at this width no
  // padding is added.
  const MLong pitch = (3 * kW + 3) / 4 * 4;
  std::vector<MByte> bgr(static_cast<size_t>(pitch) * kH);
  for (auto _ : state) {
    HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<char *>(jpeg.data()), static_cast<MLong>(jpeg.size()));
    MHandle h = nullptr;
    MDWord format = PAF_B8G8R8;
    // The format is set before any row is asked for, since bgr and its pitch are laid out for 3
    // bytes per pixel. When the create call fails, || keeps MCodec_SetProp from running.
    if (MCodec_DecodeCreate(mgr.h, s, 0, &h) != QM_OK || MCodec_SetProp(h, CODEC_PROP_OUTPUT_FORMAT, &format, 4) != QM_OK) {
      state.SkipWithError("front end create failed");
      MCodec_Destroy(h);
      MStreamClose(s);
      break;
    }
    MByte *planes[3] = {bgr.data(), nullptr, nullptr};
    MLong pitches[3] = {pitch, 0, 0}, first = 0, count = kH;
    // No break here: after a failure control still reaches the destroy and close calls below,
    // which release this iteration's decoder and stream.
    if (MCodec_DecodeScanlines(h, planes, pitches, &first, &count) != QM_OK) state.SkipWithError("decode failed");
    MCodec_Destroy(h);
    MStreamClose(s);
    benchmark::DoNotOptimize(bgr[0]);
  }
}

// Skips the MCodec layer and drives the component through its own operation table: Init, the two
// plane properties, Decode, Destroy.
void ComponentAlone(benchmark::State &state) {
  const std::string &jpeg = jpegbench::Picture(0);
  if (jpeg.empty()) return state.SkipWithError("no benchmark picture (needs ImageMagick and cjpeg)");
  Manager mgr;
  // Grows in the first iteration only; later ones find the same size and reuse the memory.
  std::vector<MByte> buffer;
  for (auto _ : state) {
    HMSTREAM s = MStreamOpenFromMemoryBlock(const_cast<char *>(jpeg.data()), static_cast<MLong>(jpeg.size()));
    MVoid *obj = nullptr;
    if (MDecoder_QJL2Create(mgr.h, &obj) != QM_OK) {
      state.SkipWithError("component create failed");
      MStreamClose(s);
      break;
    }
    QMCMCodecComponent *c = static_cast<QMCMCodecComponent *>(obj);
    MLong sizes[3] = {}, pitches[3] = {};
    // Init comes first because it hands the component its stream. The chain stops at the first
    // call that fails, and then nothing is decoded.
    if (c->pOps->Init(c, s) != QM_OK || c->pOps->GetProp(c, CODEC_PROP_PLANE_SIZES, sizes, sizeof sizes) != QM_OK ||
        c->pOps->GetProp(c, CODEC_PROP_PLANE_PITCHES, pitches, sizeof pitches) != QM_OK) {
      state.SkipWithError("component init failed");
    } else {
      // The three planes lie back to back in one buffer, each starting where the sizes before it
      // end.
      buffer.resize(static_cast<size_t>(sizes[0]) + sizes[1] + sizes[2]);
      MByte *planes[3] = {buffer.data(), buffer.data() + sizes[0], buffer.data() + sizes[0] + sizes[1]};
      MLong first = 0, count = kH;
      if (c->pOps->Scanlines.Decode(c, planes, pitches, &first, &count) != QM_OK) state.SkipWithError("decode failed");
    }
    // Reached after success and failure alike; the component goes before the stream it was given.
    c->pOps->Destroy(c);
    MStreamClose(s);
    benchmark::DoNotOptimize(buffer.data());
  }
}

// The TurboJPEG handle lives across all iterations, whereas FrontEnd makes a new decoder for each
// picture.
void Peer(benchmark::State &state) {
  const std::string &jpeg = jpegbench::Picture(0);
  if (jpeg.empty()) return state.SkipWithError("no benchmark picture (needs ImageMagick and cjpeg)");
  tjhandle tj = tjInitDecompress();
  const int pitch = (3 * kW + 3) / 4 * 4;
  std::vector<unsigned char> bgr(static_cast<size_t>(pitch) * kH);
  for (auto _ : state) {
    if (tjDecompress2(tj, reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size(), bgr.data(), kW, pitch,
                      kH, TJPF_BGR, 0) != 0) {
      // The message belongs to the handle, so it is read before tjDestroy.
      state.SkipWithError(tjGetErrorStr2(tj));
      break;
    }
    benchmark::DoNotOptimize(bgr[0]);
  }
  tjDestroy(tj);
}

}  // namespace

int main(int argc, char **argv) {
  // The reporter pairs names that differ only in "/peer" and "/ours"; the component's name has
  // neither ending and so gets a time but no ratio.
  benchmark::RegisterBenchmark("decode_bgr_12mp/peer", Peer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  benchmark::RegisterBenchmark("decode_bgr_12mp/ours", FrontEnd)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  benchmark::RegisterBenchmark("decode_planes_12mp_component", ComponentAlone)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(1.0);
  return RunCodecBenchmarks(argc, argv, "TurboJPEG");
}

#else
// Keeps the target building without the library; it measures nothing and still reports success.
int main() {
  printf("codec_decode_bench: built without libturbojpeg\n");
  return 0;
}
#endif
