// The animated GIF reader against the pictures of the host step's fixtures
// (tools/imaging/agif_reader_refs.py: disposal 0 to 3, offsets, local tables,
// interlace, transparency, frames past the edges, no colour table), at the
// bare row pitch and a wider one, and its refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec_rig.h"
#include "qmagif.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"

namespace {

using codectest::ReadStream;

// Decodes each fixture GIF frame by frame and compares the pixels with a reference file, then
// checks the codes returned for bad arguments. ReadRef loads the expected pictures, Library
// supplies the manager handle and ReadStream the GIF bytes; Create joins the two into a decoder,
// which DecodeFrame steps through until Destroy. The frames must be decoded in order, since a call
// names no frame number.
std::string RefDir() { return std::string(QM_TEST_BINARY_DIR) + "/agif_reader_refs/"; }

std::string Slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Library : codectest::ManagerWith {
  Library() : ManagerWith(QMCM_COMPONENT_GIF_DECODER, QMCM_MAINTYPE_DECODER, FILETYPE_GIF, MDecoder_GIFCreate) {}
};

struct Ref {
  int w = 0, h = 0, n = 0;
  std::string frames;  // n pictures of h rows of w B,G,R pixels
};

bool ReadRef(const std::string &name, Ref *r) {
  const std::string bytes = Slurp(RefDir() + name + ".ref");
  const size_t eol = bytes.find('\n');
  // A missing file reads as an empty string, so it ends here as well.
  if (eol == std::string::npos) return false;
  std::istringstream head(bytes.substr(0, eol));
  head >> r->w >> r->h >> r->n;
  r->frames = bytes.substr(eol + 1);
  // The length must match the header exactly, so a cut or overlong file fails before its frames
  // are compared.
  return r->frames.size() == static_cast<size_t>(r->w) * r->h * 3 * r->n;
}

TEST(AGifDecode, FramesAsDrawnByTheRules) {
  for (const char *name : {"keep_restore", "clear_trans", "past_edges", "no_table"}) {
    Ref ref;
    ASSERT_TRUE(ReadRef(name, &ref)) << name;
    const std::string gif = Slurp(RefDir() + name + ".gif");
    for (int extra : {0, 9}) {  // the bare row and a wider pitch
      SCOPED_TRACE(std::string(name) + (extra ? " wide pitch" : " bare pitch"));
      // Each pitch gets its own manager, stream and decoder, so decoding starts again at the first
      // frame.
      Library lib;
      ReadStream in(gif);
      MHandle h = nullptr;
      MDWord frames = 0;
      ASSERT_EQ(MdUtilsAGIFDecode_Create(lib.h, in.s, MPAF_RGB24_B8G8R8, nullptr, &frames, &h), 0);
      EXPECT_EQ(frames, static_cast<MDWord>(ref.n));
      const MLong row = ref.w * 3, pitch = row + extra;
      // Exactly the picture's bytes, so the sanitizers see any access outside it.
      std::vector<MByte> pixels(static_cast<size_t>(pitch * ref.h), 0);
      MBITMAP bmp = {MPAF_RGB24_B8G8R8, ref.w, ref.h, {pitch, 0, 0}, {pixels.data(), nullptr, nullptr}};
      // The same buffer goes into each call and is not cleared in between.
      for (int k = 0; k < ref.n; ++k) {
        ASSERT_EQ(MdUtilsAGIFDecode_DecodeFrame(h, &bmp), 0) << "frame " << k;
        int wrong = 0;
        for (int y = 0; y < ref.h; ++y) {
          // The reference rows are packed: for a 24 by 16 picture, row 2 of frame 1 starts at (16
          // + 2) * 72 = 1296. The decoded row is found by pitch instead, and its padding is not
          // compared.
          const std::string want = ref.frames.substr((static_cast<size_t>(k) * ref.h + y) * row, row);
          if (std::memcmp(want.data(), &pixels[static_cast<size_t>(y * pitch)], row) != 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "rows differing in frame " << k;
      }
      EXPECT_EQ(MdUtilsAGIFDecode_Destroy(h), 0);
    }
  }
}

TEST(AGifDecode, Refusals) {
  Library lib;
  const std::string gif = Slurp(RefDir() + "keep_restore.gif");
  ASSERT_FALSE(gif.empty());
  ReadStream in(gif);
  // Starts as a non-null value, so the check below proves that a refused Create clears the handle.
  MHandle h = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(MdUtilsAGIFDecode_Create(nullptr, in.s, MPAF_RGB24_B8G8R8, nullptr, nullptr, &h), 2);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(MdUtilsAGIFDecode_Create(lib.h, nullptr, MPAF_RGB24_B8G8R8, nullptr, nullptr, &h), 2);
  h = reinterpret_cast<MHandle>(1);
  EXPECT_EQ(MdUtilsAGIFDecode_Create(lib.h, in.s, 0x44000000u, nullptr, nullptr, &h), 3) << "palette colour";
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(MdUtilsAGIFDecode_DecodeFrame(nullptr, nullptr), 2);
  EXPECT_EQ(MdUtilsAGIFDecode_Destroy(nullptr), 0);
  // A new stream, so this Create does not depend on what the refused one did with the first.
  ReadStream again(gif);
  ASSERT_EQ(MdUtilsAGIFDecode_Create(lib.h, again.s, MPAF_RGB24_B8G8R8, nullptr, nullptr, &h), 0);
  EXPECT_EQ(MdUtilsAGIFDecode_DecodeFrame(h, nullptr), 2);
  // The size and pitch are filled in, which leaves the null plane as the thing to refuse.
  MBITMAP none = {MPAF_RGB24_B8G8R8, 24, 16, {72, 0, 0}, {nullptr, nullptr, nullptr}};
  EXPECT_EQ(MdUtilsAGIFDecode_DecodeFrame(h, &none), 2);
  EXPECT_EQ(MdUtilsAGIFDecode_Destroy(h), 0);
}

}  // namespace
