// The resumable LZW decompressor of GIF image data: codes are read from the
// data sub-blocks in the walker's window and strings written into rows; a
// string that crosses the end of the rows asked for stays pending for the
// next call.
#ifndef QM_CODECS_GIF_LZW_H
#define QM_CODECS_GIF_LZW_H

#include "codecs/gif/gif_walker.h"

namespace qm {
namespace gif {

constexpr MLong kMaxCodes = 4096;
constexpr MWord kNoCode = 0xFFFF;

struct Dictionary {
  MWord prefix[kMaxCodes];
  MByte suffix[kMaxCodes];
  MWord length[kMaxCodes];   // string length of each code
  MByte stack[kMaxCodes + 1];
  MLong pending;             // characters of the last string not written yet
  MWord previousCode;        // kNoCode after a clear code
  MWord clearCode;
  MWord firstFree;
  MWord nextFree;
  MWord limit;
  MByte minCodeSize;
  MByte firstChar;           // first character of the previous string
};

// Where decoded pixels go: rows of `width` source pixels, of which the first
// `keep` are stored, `stride` bytes apart.
struct RowSink {
  MByte *destination;
  MLong stride;
  MLong width;
  MLong keep;
  MLong rows;
};

// Set-up on the image data of the walker's current frame (its minimum code
// size byte); 1 done, 0 for a bad code size, an empty first sub-block or data
// that is not there.
MBool InitDeComp(Container *c, Dictionary *d);
// The next code; -1 when the data is truncated.
MLong ReadGIFCode(Container *c, CodeReader *r);
// Produces sink.rows rows; 0 done (an end code fills the rest with 0), 1 for
// bad or truncated data.
MRESULT DeCompGIF(Container *c, const RowSink &sink, Dictionary *d);

}  // namespace gif
}  // namespace qm

#endif  // QM_CODECS_GIF_LZW_H
