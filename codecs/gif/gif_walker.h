// The GIF stream walker: reads a GIF file through a sliding window of at most
// 4096 bytes, parses the header and the global colour table, walks the block
// structure to a wanted frame (and back from the first frame), and reads
// frame descriptors with their local colour tables.
#ifndef QM_CODECS_GIF_WALKER_H
#define QM_CODECS_GIF_WALKER_H

#include "qmgif.h"

namespace qm {
namespace gif {

constexpr MLong kWindowSize = 4096;
// The window is refilled when fewer bytes than this remain after the read
// position; every block header and sub-block then lies wholly in the window.
constexpr MLong kRefillMargin = 1024;

struct ColorTable {
  MDWord count;   // entries
  MByte *rgb;     // count RGB triples, or null
};

enum FramePhase {
  kBetweenFrames,   // the walker stands between frames
  kDescriptorRead,  // the current frame's descriptor (and local table) is read
  kDataStarted,     // the LZW data of the current frame is being read
};

// The LZW code reader over the window of a container.
struct CodeReader {
  MWord endCode;
  MWord codeMask;
  MLong subLeft;        // bytes left in the current sub-block
  MDWord bitBuf;        // bits not used yet, least significant first
  MLong bitCount;
  MLong codeSize;
  MBool terminatorSeen; // the 00 ending the data sub-blocks was read
  MBool ended;          // the end code was read
};

struct Container {
  HMSTREAM stream;
  MInt64 fileSize;
  MInt64 bytesRead;     // file offset just past the window's data
  MByte *window;
  MLong capacity;       // min(file size, 4096)
  MLong valid;          // bytes of the window holding file data
  MLong index;          // read index in the window
  MLong frameIndex;     // frames passed so far
  MInt64 rewindOffset;  // offset of the first frame's first block; -1 until known
  MInt64 headerEnd;     // offset just past the global colour table
  GifGlobalInfo global;
  ColorTable globalTable;
  // The current frame (frame number frameIndex) once its descriptor is read.
  FramePhase phase;
  GifFrameInfo frame;   // as read from the descriptor (unclipped, unscaled)
  MInt64 descOffset;    // offset of its 0x2C
  MInt64 dataOffset;    // offset of its minimum code size byte
  MByte localRgb[768];
  MDWord localCount;    // local entries read (0: none or not in the file)
  MBool localMissing;   // the descriptor announced a table the file does not hold
  CodeReader reader;    // the LZW code reader while the data is read
};

inline MInt64 WindowStart(const Container *c) { return c->bytesRead - c->valid; }
inline MInt64 CurrentOffset(const Container *c) { return WindowStart(c) + c->index; }

MRESULT InitGif(HMSTREAM stream, Container **out);
MRESULT ReadHead(Container *c);
// Moves the window's last `keep` bytes to its start and fills it after them.
MLong ReadFileDataToBuffer(Container *c, MLong keep);
// The refill rule at the read index.
void ApplyRefillRule(Container *c);
// Puts the read position at a file offset (moving the window when needed).
MBool SeekToOffset(Container *c, MInt64 offset);
// Passes data sub-blocks up to and including their terminator; false when
// the data ends first.
MBool SkipSubBlocks(Container *c);
// Walks to frame `index` (counting frames passed) and leaves the read index
// at its 0x2C; the graphic control values of the frame go into `info`.
MBool MovetoFrame(Container *c, MLong index, GifFrameInfo *info);
// Moves to the frame and reads its descriptor and local table; 0 or 1. A
// repeated query of the current frame answers from the record already read.
MRESULT GetFrameInfo(Container *c, MLong index, GifFrameInfo *info);
// Reads count RGB triples at the read index into a new buffer; 1 done, 0 not.
MBool GetColorTable(Container *c, ColorTable *table, MDWord count);
// Ends the current frame: the rest of its data is passed over and it counts
// as passed, whatever phase it was in.
void FinishFrame(Container *c);
void ReleaseGif(Container *c);

}  // namespace gif
}  // namespace qm

#endif  // QM_CODECS_GIF_WALKER_H
