// The text form of GIF frames that tools/codecs/gif_dump.py writes from
// giflib's DGifSlurp, read back (decoder tests) and written (encoder tests,
// whose files the dumper reads after them).
#ifndef QM_TESTS_SUPPORT_GIF_DUMP_TEXT_H
#define QM_TESTS_SUPPORT_GIF_DUMP_TEXT_H

#include <string>
#include <vector>

namespace qmtest {

struct GifDumpFrame {
  int left = 0, top = 0, width = 0, height = 0;
  int interlace = 0, delay = 0, disposal = 0, transparency = 0, transparentIndex = 0;
  std::vector<int> rgb;      // colour map that applies, 3 per entry
  std::vector<int> indices;  // width x height, row order
};

struct GifDump {
  int screenWidth = 0, screenHeight = 0;
  int loop = -1;             // -1: no NETSCAPE2.0 block
  std::vector<GifDumpFrame> frames;
};

// False when the file is missing or malformed.
bool ReadGifDump(const std::string &path, GifDump *out);
bool WriteGifDump(const std::string &path, const GifDump &dump);

// Where the fixtures and the host-made dumps are.
std::string CodecFixture(const std::string &relative);
std::string CodecOutput(const std::string &relative);

}  // namespace qmtest

#endif  // QM_TESTS_SUPPORT_GIF_DUMP_TEXT_H
