// fake_codec.h - codec components for tests: they answer properties as set,
// record every call, deliver or take rows, and fail Init or Scanlines on
// demand. They stand in for components the library does not have (BMP
// decoder and encoder, the extended decoder with InitEx, an ICO decoder with
// a mask row, a 1-bit encoder) and let the front ends be tested alone.
#ifndef QM_TESTS_SUPPORT_FAKE_CODEC_H
#define QM_TESTS_SUPPORT_FAKE_CODEC_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qmcodec.h"

namespace qmtest {

// One call a fake received.
struct FakeCall {
  std::string op;       // "Init", "InitEx", "Destroy", "GetTypeID", "GetVersionInfo", "GetProp",
                        // "SetProp", "Scanlines"
  MDWord id = 0;        // property id (or file type for InitEx)
  MDWord size = 0;      // property size (or rows for Scanlines)
  MLong streamPos = -1; // Init / InitEx: the stream position met
  std::vector<uint8_t> data;  // SetProp: the bytes given (at most 64)
};

// An answer to GetProp: result, and on 0 the bytes copied (size must equal
// the bytes' size unless anySize is set, else 2).
struct FakeAnswer {
  MRESULT result = QM_OK;
  std::vector<uint8_t> bytes;
  bool anySize = false;
};

// What a fake is and does. Tests own it; it must outlive every component
// made from it.
struct FakeCodecPlan {
  MDWord id = 0;
  MDWord mainType = QMCM_MAINTYPE_DECODER;
  MDWord subType = CODEC_SUBTYPE_BMP;
  MDWord priority = 3;
  bool extended = false;     // has InitEx (the 0x81001FFF table)

  MRESULT initResult = QM_OK;
  MLong initReadBytes = 0;   // bytes Init reads from the stream (moves it)
  MRESULT scanResult = QM_OK;  // result of Scanlines once failScanAfter calls succeeded
  MLong failScanAfter = -1;    // -1: never fail

  std::map<MDWord, FakeAnswer> props;         // GetProp answers; others give 2
  std::map<MDWord, MRESULT> setResults;       // SetProp results; others give 0
  MDWord encFormatRewrite = 0;                // non-zero: 0x2002 overwrites the caller's value

  // Decoder rows: rowOrder lists the row index of each Scanlines call (row
  // mode), each delivering rows[index] into plane 0. Block mode (transfer
  // mode 4 in props): one call copies blockPlanes into the caller's planes
  // (each plane row by row at blockPitches) and reports blockRows rows.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<MLong> rowOrder;
  std::vector<uint8_t> blockPlanes[3];
  MLong blockPitches[3] = {0, 0, 0};
  MLong blockRows = 0;
  std::vector<uint8_t> maskRow;               // 0x1602 answer of the current row

  // Encoder: the rows received, plane 0 read at pitches[0] for rowBytes bytes
  // (when rowBytes is 0 nothing is copied, the calls are still logged).
  MLong rowBytes = 0;
  std::vector<std::vector<uint8_t>> received;
  std::vector<MByte *> receivedPlanes;        // planes[0] of each encoder call
  // Called by an encoder's Scanlines with its arguments (after the checks).
  std::function<void(MByte *const *planes, const MLong *pitches, MLong rows)> onEncode;

  std::vector<FakeCall> calls;
  int live = 0;     // components of this plan not destroyed yet
  int created = 0;

  // Helpers to set answers.
  void Answer(MDWord prop, const void *bytes, size_t size, MRESULT result = QM_OK);
  void AnswerU32(MDWord prop, MDWord value) { Answer(prop, &value, sizeof value); }
  void AnswerPair(MDWord prop, MLong a, MLong b);
  void Refuse(MDWord prop, MRESULT result) { props[prop] = FakeAnswer{result, {}, false}; }
  // Counts of calls of an op (and property id, when given).
  int Count(const std::string &op) const;
  int Count(const std::string &op, MDWord prop) const;
};

// Registers the plan's constructor with the manager (at most eight plans per
// manager, slot 0 to 7). The manager keeps the plan's address as global data.
MRESULT RegisterFake(hQMCM mgr, int slot, FakeCodecPlan *plan);

}  // namespace qmtest

#endif
