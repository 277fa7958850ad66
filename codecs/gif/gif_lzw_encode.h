// The GIF encoder's record, its staging buffer and the LZW compressor with
// its string trie and code writer.
#ifndef QM_CODECS_GIF_LZW_ENCODE_H
#define QM_CODECS_GIF_LZW_ENCODE_H

#include "qmgif.h"

namespace qm {
namespace gif {

constexpr MLong kStageSize = 10240;
// Compressed data goes out once the staging buffer holds this much.
constexpr MLong kStageFlushMark = 9984;
constexpr MLong kTrieNodes = 4096;
// The children of a string are found through a hash index over (prefix,
// suffix) pairs instead of walking the sibling links; 16384 slots keep it at
// most a quarter full.
constexpr MLong kHashSlots = 16384;

// One string of the trie: its code is its index; codes below the clear code
// are the single pixel values. 0xFFFF marks an empty link.
struct TrieNode {
  MWord firstChild;
  MWord nextSibling;
  MByte suffix;
};

struct LzwEncoder {
  TrieNode *nodes;         // kTrieNodes
  MDWord *slots;           // kHashSlots: (prefix << 8 | suffix) << 12 | code; all ones empty
  MByte subBlock[256];     // length byte and up to 255 data bytes
  MLong subFill;
  MWord prefix;
  MWord clearCode;
  MWord firstFree;
  MWord nextFree;
  MWord limit;
  MByte minCodeSize;
  MWord endCode;
  MLong pendingBits;       // 0 to 7
  MDWord bits;
  MLong codeSize;
};

struct Encoder {
  HMSTREAM stream;
  MByte *stage;
  MLong stageFill;
  MLong bitsPerPixel;
  GifGlobalInfo global;
  GifFrameInfo frame;
  MBool animation;
  MBool frameStarted;
  MLong rowsWritten;
  LzwEncoder *lzw;
  MBool rgbInvert;
  MBool writeFailed;       // a write of the current frame failed
};

Encoder *CreateEncoder(HMSTREAM stream);
void DestroyEncoder(Encoder *e);
// Appends bytes to the staging buffer, writing it out first when they would
// not fit; 0 or 0x1007.
MRESULT Stage(Encoder *e, const MByte *bytes, MLong count);
// Writes the staging buffer to the stream and empties it; 0 or 0x1007.
MRESULT _WriteToStrem(Encoder *e);
// Emits one code least significant bit first; the end code also flushes the
// pending bits, the last sub-block and the block terminator.
void _WriteGIFCode(Encoder *e, MLong code);
// Compresses rows of the current frame (see GIF_EncodeScanLines).
MRESULT CompressRows(Encoder *e, MLong rows, const MByte *pixels, MDWord *rowsDone);

}  // namespace gif
}  // namespace qm

#endif  // QM_CODECS_GIF_LZW_ENCODE_H
