// Writing and reading a 4000 x 3000 24-bit PNG in memory through the glue,
// next to libpng called directly with the same settings (all row filters,
// default compression, B, G, R rows); the ratios printed are libpng's time
// over ours.
#include <benchmark/benchmark.h>
#include <png.h>
#include <string.h>

#include <vector>

#include "codec_ratio_reporter.h"
#include "qmpng.h"

namespace {

// Times PNG encoding and decoding of one generated picture through two routes and checks the
// decoded pixels. Picture supplies the rows to both writers. File holds a PNG made once by
// PeerWrite, and both readers decode it, so neither depends on what our encoder wrote. After its
// loop each reader compares its last decoded image with Picture and reports an error if a byte
// differs.
const int kWidth = 4000, kHeight = 3000;
// Rows are rounded up to 4 bytes: (96000 + 31) / 32 * 4 = 12000, which is exactly 3 x 4000. There
// are no padding bytes, so whole buffers can be compared after decoding.
const int kStride = (kWidth * 24 + 31) / 32 * 4;

// A smooth picture with a little noise, as a photo gives.
const std::vector<MByte> &Picture() {
  static std::vector<MByte> p;
  if (p.empty()) {
    p.resize((size_t)kStride * kHeight);
    unsigned seed = 9;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // The fixed seed and unsigned wrap-around give the same noise on every run.
        seed = seed * 1103515245u + 12345u;
        MByte *px = &p[(size_t)y * kStride + 3 * x];
        // The divisors keep the sums within a byte: x / 16 and y / 12 reach 249, plus at most 3 of
        // noise makes 252, and (x + y) / 28 also ends at 249.
        px[0] = (MByte)(x / 16 + ((seed >> 16) & 3));
        px[1] = (MByte)(y / 12 + ((seed >> 18) & 3));
        px[2] = (MByte)((x + y) / 28);
      }
  }
  return p;
}

std::vector<MByte> OursWrite() {
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  BmpInfoHeader bh = {40, kWidth, kHeight, 1, 24, 0, 0, 2835, 2835};
  MHandle e;
  PNG_EncodeInit(s, &bh, &e);
  for (int y = 0; y < kHeight; ++y) {
    MDWord n;
    PNG_EncodeScanLines(e, y, 1, Picture().data() + (size_t)y * kStride, &n);
  }
  // Closed before the size is taken, so that whatever the encoder writes on closing is counted.
  PNG_EncodeUninit(e);
  std::vector<MByte> out(MStreamGetSize(s));
  // Writing has moved the stream position, so it goes back to the start before the copy.
  MStreamSeek(s, STREAM_BEGIN, 0);
  MStreamRead(s, out.data(), (MLong)out.size());
  MStreamClose(s);
  return out;
}

void WriteToVector(png_structp png, png_bytep data, size_t n) {
  auto *v = static_cast<std::vector<MByte> *>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}
// Needed although it does nothing: given a null flush function, libpng would install its stdio
// one, which treats the io pointer, here a vector, as a FILE.
void NoFlush(png_structp) {}

std::vector<MByte> PeerWrite() {
  std::vector<MByte> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteToVector, NoFlush);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The same 2835 pixels per metre, about 72 per inch, as in the header OursWrite passes.
  png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  // The rows are held as B, G, R while PNG stores R, G, B; libpng swaps them as it writes.
  png_set_bgr(png);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y)
    png_write_row(png, Picture().data() + (size_t)y * kStride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Read position in a PNG held elsewhere; the vector is not owned and must outlive the read.
struct Reader {
  const std::vector<MByte> *data;
  size_t at;
};

void ReadFromVector(png_structp png, png_bytep buf, size_t n) {
  auto *r = static_cast<Reader *>(png_get_io_ptr(png));
  // png_error does not return, so the copy below never runs past the data. With no handler or
  // setjmp installed, a short file ends the program.
  if (r->at + n > r->data->size()) png_error(png, "short");
  memcpy(buf, r->data->data() + r->at, n);
  r->at += n;
}

const std::vector<MByte> &File() {
  static std::vector<MByte> f = PeerWrite();
  return f;
}

void BM_Write_ours(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(OursWrite());
}
void BM_Write_peer(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(PeerWrite());
}

void BM_Read_ours(benchmark::State &state) {
  File();  // written once, outside the timing
  std::vector<MByte> rows((size_t)kStride * kHeight);
  for (auto _ : state) {
    HMSTREAM s = MStreamOpenFromMemoryBlock((MVoid *)File().data(), (MLong)File().size());
    MHandle d;
    PNG_DecodeInit(s, &d);
    for (int y = 0; y < kHeight; ++y) {
      MLong index, n;
      // The destination follows y and the returned index is not looked at, so this relies on rows
      // arriving from the top down; another order would show in the comparison after the loop.
      PNG_DecodeScanLines(d, rows.data() + (size_t)y * kStride, 1, &index, &n);
    }
    PNG_DecodeUninit(d);
    MStreamClose(s);
    benchmark::DoNotOptimize(rows.data());
  }
  if (rows != Picture()) state.SkipWithError("decoded rows differ");
}

void BM_Read_peer(benchmark::State &state) {
  File();
  std::vector<MByte> rows((size_t)kStride * kHeight);
  for (auto _ : state) {
    // A new Reader for each pass starts again at byte 0.
    Reader r{&File(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &r, ReadFromVector);
    png_read_info(png, info);
    // This call and the next change nothing for File(), which has 8-bit samples and no
    // interlacing; that is why one pass over the rows is enough.
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < kHeight; ++y) png_read_row(png, rows.data() + (size_t)y * kStride, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(rows.data());
  }
  if (rows != Picture()) state.SkipWithError("libpng rows differ");
}

// Repeated and compared by their medians: the files are large and the host shared.
BENCHMARK(BM_Write_ours)->Name("Write/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Write_peer)->Name("Write/peer")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
// 3 iterations in each of 7 repetitions make 21 decodes, against 5 encodes per writer. The pixel
// check runs once per repetition.
BENCHMARK(BM_Read_ours)->Name("Read/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7);
BENCHMARK(BM_Read_peer)->Name("Read/peer")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7);

}  // namespace

int main(int argc, char **argv) { return RunCodecBenchmarks(argc, argv, "libpng"); }
