/*
 * Converts GIF frames between memory and a text form made of tagged, space-separated numbers, and
 * builds the paths of fixtures and output files. Reader and writer must agree on the order of the
 * fields, since only the screen, loop and frame records are tagged. A frame record carries its
 * colour count, which tells the reader where the colours end and the indices begin.
 */
#include "support/gif_dump_text.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace qmtest {

bool ReadGifDump(const std::string &path, GifDump *out) {
  std::ifstream in(path);
  if (!in) return false;
  *out = GifDump();
  std::string word;
  while (in >> word) {
    if (word == "screen") {
      in >> out->screenWidth >> out->screenHeight;
    } else if (word == "loop") {
      in >> out->loop;
    } else if (word == "frame") {
      GifDumpFrame f;
      int colours = 0;
      in >> f.left >> f.top >> f.width >> f.height >> f.interlace >> f.delay >> f.disposal >>
          f.transparency >> f.transparentIndex >> colours;
      f.rgb.resize(3 * colours);
      for (int &v : f.rgb) in >> v;
      f.indices.resize((size_t)f.width * f.height);
      for (int &v : f.indices) in >> v;
      // Extraction stays failed once a number is missing or unreadable, so this one test covers
      // the whole frame record.
      if (!in) return false;
      out->frames.push_back(f);
    } else {
      return false;
    }
  }
  return true;
}

// An empty list becomes a blank line, which the reader skips as white space.
static void WriteList(std::ostream &o, const std::vector<int> &v) {
  for (size_t i = 0; i < v.size(); ++i) o << (i ? " " : "") << v[i];
  o << "\n";
}

bool WriteGifDump(const std::string &path, const GifDump &d) {
  std::ofstream o(path);
  o << "screen " << d.screenWidth << " " << d.screenHeight << "\n";
  // A negative loop is left out, and the reader's default of -1 restores it.
  if (d.loop >= 0) o << "loop " << d.loop << "\n";
  for (const GifDumpFrame &f : d.frames) {
    o << "frame " << f.left << " " << f.top << " " << f.width << " " << f.height << " "
      << f.interlace << " " << f.delay << " " << f.disposal << " " << f.transparency << " "
      << f.transparentIndex << " " << f.rgb.size() / 3 << "\n";
    WriteList(o, f.rgb);
    WriteList(o, f.indices);
  }
  return (bool)o;
}

std::string CodecFixture(const std::string &relative) {
  return std::string(QM_TEST_SOURCE_DIR) + "/codecs/fixtures/" + relative;
}

std::string CodecOutput(const std::string &relative) {
  std::string dir = std::string(QM_TEST_BINARY_DIR) + "/codecs";
  // The result is ignored because the folder usually exists already. Only the first folder of the
  // relative path is created below it.
  mkdir(dir.c_str(), 0755);
  size_t slash = relative.find('/');
  if (slash != std::string::npos) mkdir((dir + "/" + relative.substr(0, slash)).c_str(), 0755);
  return dir + "/" + relative;
}

}  // namespace qmtest
