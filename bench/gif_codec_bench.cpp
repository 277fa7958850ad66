// GIF encoding and decoding of a 1000 x 1000 8-bit picture in memory, ours
// next to giflib's EGifPutLine and DGifGetLine; the ratios printed are
// giflib's time over ours.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "codec_ratio_reporter.h"
#include "qmgif.h"

#ifdef QM_BENCH_HAVE_GIFLIB
#include <gif_lib.h>

namespace {

const int kSide = 1000;

// Smooth bands with a little noise, as a quantised photo gives.
const std::vector<MByte> &Picture() {
  // Filled on the first call and shared by the encoders and the checks after decoding. The fixed
  // seed gives the same pixels in every run.
  static std::vector<MByte> p;
  if (p.empty()) {
    p.resize((size_t)kSide * kSide);
    unsigned seed = 5;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // A linear congruential step. It relies on unsigned arithmetic wrapping at 32 bits, which
        // is well defined.
        seed = seed * 1103515245u + 12345u;
        // At x = 10, y = 14 the bands give 2 + 2 and the noise adds 0 to 3, so the pixel is 4 to
        // 7. The largest sum, 199 + 142 + 3 = 344, wraps to 88 through the mask.
        p[(size_t)y * kSide + x] = (MByte)((x / 5 + y / 7 + ((seed >> 16) & 3)) & 255);
      }
  }
  return p;
}

// 256 entries of four bytes. The first three bytes of entry i are i and the fourth stays 0; as the
// colours are grey, the order of the channels makes no difference.
std::vector<MByte> Palette() {
  std::vector<MByte> pal(1024);
  for (int i = 0; i < 256; ++i) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = (MByte)i;
  return pal;
}

std::vector<MByte> OursEncode() {
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  BmpInfoHeader bh = {40, kSide, kSide, 1, 8};
  MHandle e;
  GIF_EncodeInit(s, &bh, &e);
  GifGlobalInfo g = {kSide, kSide, 8, 1, 0, 0, 0};
  GIF_EncodeSetGlobalInfo(e, &g);
  std::vector<MByte> pal = Palette();
  GIF_EncodeSetColorTab(e, pal.data(), 256);
  GifFrameInfo f = {0, 0, kSide, kSide, 8};
  GIF_EncodeSetFrameInfo(e, &f);
  MDWord done;
  GIF_EncodeScanLines(e, 0, kSide, Picture().data(), &done);
  GIF_EncodeUninit(e);
  // The size is taken after GIF_EncodeUninit, so bytes written while the encoder closes are
  // counted as well. The seek then starts the read at the first byte, wherever writing stopped.
  std::vector<MByte> out(MStreamGetSize(s));
  MStreamSeek(s, STREAM_BEGIN, 0);
  MStreamRead(s, out.data(), (MLong)out.size());
  MStreamClose(s);
  return out;
}

// giflib's output callback: UserData is the vector passed to EGifOpen. It returns the full count
// because giflib takes any other number as a failed write.
int WriteToVector(GifFileType *gif, const GifByteType *data, int n) {
  auto *v = static_cast<std::vector<MByte> *>(gif->UserData);
  v->insert(v->end(), data, data + n);
  return n;
}

std::vector<MByte> PeerEncode() {
  std::vector<MByte> out;
  int err;
  GifFileType *gif = EGifOpen(&out, WriteToVector, &err);
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) colors[i].Red = colors[i].Green = colors[i].Blue = (GifByteType)i;
  // The screen descriptor call makes its own copy of this map, so the map still belongs to this
  // function and is freed at the end.
  ColorMapObject *map = GifMakeMapObject(256, colors);
  EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr);
  // EGifPutLine takes a writable row and may mask its pixels in place. Copying each row first
  // keeps the shared picture unchanged; the copy is part of the peer's time.
  std::vector<GifPixelType> row(kSide);
  for (int y = 0; y < kSide; ++y) {
    memcpy(row.data(), Picture().data() + (size_t)y * kSide, kSide);
    EGifPutLine(gif, row.data(), kSide);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// The read position for ReadFromVector: at is the index of the next unread byte and never passes
// the end of data.
struct Reader {
  const std::vector<MByte> *data;
  size_t at;
};

// Hands out at most what is left: asked for 16 bytes with 10 remaining, it copies 10 and returns
// 10, and the next call returns 0. giflib sees the end of the data from such a short count.
int ReadFromVector(GifFileType *gif, GifByteType *buf, int n) {
  auto *r = static_cast<Reader *>(gif->UserData);
  size_t left = r->data->size() - r->at;
  size_t k = (size_t)n < left ? (size_t)n : left;
  memcpy(buf, r->data->data() + r->at, k);
  r->at += k;
  return (int)k;
}

void BM_Encode_ours(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(OursEncode());
}
void BM_Encode_peer(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(PeerEncode());
}

void BM_Decode_ours(benchmark::State &state) {
  std::vector<MByte> file = OursEncode();
  std::vector<MByte> rows((size_t)kSide * kSide);
  for (auto _ : state) {
    HMSTREAM s = MStreamOpenFromMemoryBlock(file.data(), (MLong)file.size());
    MHandle d;
    GIF_DecodeInit(s, &d);
    GifFrameInfo fi;
    GIF_DecodeGetFrameInfo(d, &fi, 0);
    MByte pal[1024];
    MDWord size;
    GIF_DecodeGetColorTab(d, pal, &size);
    // One row per call, to match the peer's DGifGetLine loop.
    for (int y = 0; y < kSide; ++y) {
      MDWord index, n;
      GIF_DecodeScanLines(d, rows.data() + (size_t)y * kSide, 1, &index, &n);
    }
    GIF_DecodeUninit(d);
    MStreamClose(s);
    benchmark::DoNotOptimize(rows.data());
  }
  // LZW loses nothing, so the rows of the last round must equal the source picture byte for byte.
  // The check stands outside the loop and costs no measured time.
  if (rows != Picture()) state.SkipWithError("decoded rows differ");
}

// Reads the file made by our encoder, so both decoders work on the same bytes, and the final
// comparison also shows that giflib can read our output.
void BM_Decode_peer(benchmark::State &state) {
  std::vector<MByte> file = OursEncode();
  std::vector<MByte> rows((size_t)kSide * kSide);
  for (auto _ : state) {
    // Made inside the loop so that every round starts reading at byte 0.
    Reader r{&file, 0};
    int err;
    GifFileType *gif = DGifOpen(&r, ReadFromVector, &err);
    GifRecordType type;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
      if (type == IMAGE_DESC_RECORD_TYPE) {
        DGifGetImageDesc(gif);
        for (int y = 0; y < kSide; ++y) DGifGetLine(gif, rows.data() + (size_t)y * kSide, kSide);
      } else if (type == EXTENSION_RECORD_TYPE) {
        int code;
        GifByteType *ext;
        // Extensions are read only to get past them. giflib sets ext to null after the last
        // sub-block, which ends the loop below.
        DGifGetExtension(gif, &code, &ext);
        while (ext) DGifGetExtensionNext(gif, &ext);
      }
    }
    DGifCloseFile(gif, &err);
    benchmark::DoNotOptimize(rows.data());
  }
  if (rows != Picture()) state.SkipWithError("giflib rows differ");
}

// Repeated and compared by their medians: the host is shared.
BENCHMARK(BM_Encode_ours)->Name("Encode/ours")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Encode_peer)->Name("Encode/peer")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Decode_ours)->Name("Decode/ours")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Decode_peer)->Name("Decode/peer")->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) { return RunCodecBenchmarks(argc, argv, "giflib"); }

#else
#include <stdio.h>
int main() {
  printf("gif_codec_bench needs giflib (libgif-dev)\n");
  return 0;
}
#endif
