// line_tables.cpp - the three line-converter tables as data.
#include "imaging/line_tables.h"

#include "imaging/line_routines.h"

namespace qm_lineconv {
namespace {

// Maps a pair of pixel format ids to a line conversion routine, using three constant tables
// searched by key. K puts the source id in the high 16 bits and the destination in the low 16, so
// K(1, 2) is 0x10002 while K(2, 1) is 0x20001, a different row. kTables joins the arrays to their
// lengths, and the three lookups run one template search over their own array. Nothing changes at
// run time, so the calls need no order. Only dispatch rows hold a swap value; the masked and icon
// rows rely on the dispatch row of the same key.
constexpr MDWord K(MDWord source, MDWord destination) { return LineKey(source, destination); }

// Swap 1 exchanges the first and third colour bytes of the routine's natural
// order so that the output is the destination id's layout.
constexpr DispatchEntry kDispatch[] = {
    {K(1, 2), _MdConvertReverse888, 0},
    {K(1, 5), _MdConvertRGB888ToRGB565, 0},
    {K(1, 6), _MdConvertRGB888ToRGB565, 1},
    {K(1, 18), _MdConverR8G8B8ToGREY, 0},
    {K(1, 29), _MdConvertR8G8B8ToGRAY8, 0},
    {K(1, 34), _MdConvertRGB888ToA8B8G8R8, 1},
    {K(1, 36), _MdConvertRGB888ToR8G8B8A8, 0},
    {K(1, 37), _MdConvertRGB888ToR8G8B8A8, 1},

    {K(2, 1), _MdConvertReverse888, 0},
    {K(2, 5), _MdConvertRGB888ToRGB565, 1},
    {K(2, 6), _MdConvertRGB888ToRGB565, 0},
    {K(2, 18), _MdConverR8G8B8ToGREY, 1},
    {K(2, 29), _MdConvertB8G8R8ToGRAY8, 0},
    {K(2, 34), _MdConvertRGB888ToA8B8G8R8, 0},
    {K(2, 36), _MdConvertRGB888ToR8G8B8A8, 1},
    {K(2, 37), _MdConvertRGB888ToR8G8B8A8, 0},

    {K(5, 1), _MdConvertRGB565ToRGB888, 0},
    {K(5, 2), _MdConvertRGB565ToRGB888, 1},
    {K(5, 6), _MdConvertReverse565, 0},
    {K(5, 29), _MdConvertR5G6B5ToGRAY8, 0},

    {K(6, 1), _MdConvertRGB565ToRGB888, 1},
    {K(6, 2), _MdConvertRGB565ToRGB888, 0},
    {K(6, 5), _MdConvertReverse565, 0},
    {K(6, 29), _MdConvertB5G6R5ToGRAY8, 0},

    {K(22, 1), _MdConvertIndex1ToRGB888, 0},
    {K(22, 2), _MdConvertIndex1ToRGB888, 1},
    {K(22, 5), _MdConvertIndex1ToRGB565, 0},
    {K(22, 6), _MdConvertIndex1ToRGB565, 1},
    {K(22, 36), _MdConvertIndex1ToRGBA8888, 0},
    {K(22, 37), _MdConvertIndex1ToRGBA8888, 1},

    {K(23, 1), _MdConvertIndex2ToRGB888, 0},
    {K(23, 2), _MdConvertIndex2ToRGB888, 1},
    {K(23, 5), _MdConvertIndex2ToRGB565, 0},
    {K(23, 6), _MdConvertIndex2ToRGB565, 1},
    {K(23, 36), _MdConvertIndex2ToRGBA8888, 0},
    {K(23, 37), _MdConvertIndex2ToRGBA8888, 1},

    {K(24, 1), _MdConvertIndex4ToRGB888, 0},
    {K(24, 2), _MdConvertIndex4ToRGB888, 1},
    {K(24, 5), _MdConvertIndex4ToRGB565, 0},
    {K(24, 6), _MdConvertIndex4ToRGB565, 1},
    {K(24, 18), _MdConverINDEX4ToGREY, 0},
    {K(24, 36), _MdConvertIndex4ToRGBA8888, 0},
    {K(24, 37), _MdConvertIndex4ToRGBA8888, 1},

    {K(25, 1), _MdConvertIndex8ToRGB888, 0},
    {K(25, 2), _MdConvertIndex8ToRGB888, 1},
    {K(25, 5), _MdConvertIndex8ToRGB565, 0},
    {K(25, 6), _MdConvertIndex8ToRGB565, 1},
    {K(25, 18), _MdConvertIndex8ToGRAY8, 0},
    {K(25, 29), _MdConvertIndex8ToGRAY8, 0},
    {K(25, 34), _MdConvertIndex8ToARGB8888, 0},
    {K(25, 35), _MdConvertIndex8ToARGB8888, 1},
    {K(25, 36), _MdConvertIndex8ToRGBA8888, 1},
    {K(25, 37), _MdConvertIndex8ToRGBA8888, 0},

    {K(26, 1), _MdConvertGray1ToRGB888, 0},
    {K(26, 2), _MdConvertGray1ToRGB888, 0},
    {K(26, 5), _MdConvertGray1ToRGB565, 0},
    {K(26, 6), _MdConvertGray1ToRGB565, 0},
    {K(26, 36), _MdConvertGray1ToRGBA8888, 0},
    {K(26, 37), _MdConvertGray1ToRGBA8888, 0},

    {K(27, 1), _MdConvertGray2ToRGB888, 0},
    {K(27, 2), _MdConvertGray2ToRGB888, 0},
    {K(27, 5), _MdConvertGray2ToRGB565, 0},
    {K(27, 6), _MdConvertGray2ToRGB565, 0},
    {K(27, 36), _MdConvertGray2ToRGBA8888, 0},
    {K(27, 37), _MdConvertGray2ToRGBA8888, 0},

    {K(28, 1), _MdConvertGray4ToRGB888, 0},
    {K(28, 2), _MdConvertGray4ToRGB888, 0},
    {K(28, 5), _MdConvertGray4ToRGB565, 0},
    {K(28, 6), _MdConvertGray4ToRGB565, 0},
    {K(28, 36), _MdConvertGray4ToRGBA8888, 0},
    {K(28, 37), _MdConvertGray4ToRGBA8888, 0},

    {K(29, 1), _MdConvertGray8ToRGB888, 0},
    {K(29, 2), _MdConvertGray8ToRGB888, 0},
    {K(29, 5), _MdConvertGray8ToRGB565, 0},
    {K(29, 6), _MdConvertGray8ToRGB565, 0},
    {K(29, 29), _MdConvertGRAY8ToGRAY8, 0},
    {K(29, 36), _MdConvertGray8ToRGBA8888, 0},
    {K(29, 37), _MdConvertGray8ToRGBA8888, 0},

    {K(30, 1), _MdConvertGray16ToRGB888, 0},
    {K(30, 2), _MdConvertGray16ToRGB888, 0},
    {K(30, 5), _MdConvertGray16ToRGB565, 0},
    {K(30, 6), _MdConvertGray16ToRGB565, 0},
    {K(30, 36), _MdConvertGray16ToRGBA8888, 0},
    {K(30, 37), _MdConvertGray16ToRGBA8888, 0},

    {K(31, 1), _MdConvertB5G5R5ToRGB888, 1},
    {K(31, 2), _MdConvertB5G5R5ToRGB888, 0},
    {K(31, 5), _MdConvertB5G5R5ToRGB565, 1},
    {K(31, 6), _MdConvertB5G5R5ToRGB565, 0},

    {K(32, 1), _MdConvertB5G5R5ToRGB888, 0},
    {K(32, 2), _MdConvertB5G5R5ToRGB888, 1},
    {K(32, 5), _MdConvertB5G5R5ToRGB565, 0},
    {K(32, 6), _MdConvertB5G5R5ToRGB565, 1},

    {K(33, 1), _MdConvertB4G4R4ToRGB888, 1},
    {K(33, 2), _MdConvertB4G4R4ToRGB888, 0},
    {K(33, 5), _MdConvertB4G4R4ToRGB565, 1},
    {K(33, 6), _MdConvertB4G4R4ToRGB565, 0},

    {K(34, 1), _MdConvertA8B8G8R8ToRGB888, 1},
    {K(34, 2), _MdConvertA8B8G8R8ToRGB888, 0},
    {K(34, 5), _MdConvertA8B8G8R8ToRGB565, 1},
    {K(34, 6), _MdConvertA8B8G8R8ToRGB565, 0},

    {K(36, 1), _MdConvertB8G8R8A8ToRGB888, 0},
    {K(36, 2), _MdConvertB8G8R8A8ToRGB888, 1},
    {K(36, 5), _MdConvertR8G8B8A8ToRGB565, 0},
    {K(36, 6), _MdConvertR8G8B8A8ToRGB565, 1},
    {K(36, 37), _MdConvertR8G8B8A8ToB8G8R8A8, 0},

    {K(37, 1), _MdConvertB8G8R8A8ToRGB888, 1},
    {K(37, 2), _MdConvertB8G8R8A8ToRGB888, 0},
    {K(37, 5), _MdConvertB8G8R8A8ToRGB565, 1},
    {K(37, 6), _MdConvertB8G8R8A8ToRGB565, 0},
    {K(37, 36), _MdConvertR8G8B8A8ToB8G8R8A8, 0},
};

// Fill mode 1: the WithMask twins. No masked rows for grey destinations,
// 16-bit sources, or 34 to 16 bits.
constexpr MaskedEntry kMasked[] = {
    {K(1, 2), _MdConvertReverse888WithMask},
    {K(1, 5), _MdConvertRGB888ToRGB565WithMask},
    {K(1, 6), _MdConvertRGB888ToRGB565WithMask},
    {K(1, 34), _MdConvertRGB888ToA8B8G8R8WithMask},
    {K(1, 36), _MdConvertRGB888ToR8G8B8A8WithMask},
    {K(1, 37), _MdConvertRGB888ToR8G8B8A8WithMask},

    {K(2, 1), _MdConvertReverse888WithMask},
    {K(2, 5), _MdConvertRGB888ToRGB565WithMask},
    {K(2, 6), _MdConvertRGB888ToRGB565WithMask},
    {K(2, 34), _MdConvertRGB888ToA8B8G8R8WithMask},
    {K(2, 36), _MdConvertRGB888ToR8G8B8A8WithMask},
    {K(2, 37), _MdConvertRGB888ToR8G8B8A8WithMask},

    {K(22, 1), _MdConvertIndex1ToRGB888WithMask},
    {K(22, 2), _MdConvertIndex1ToRGB888WithMask},
    {K(22, 5), _MdConvertIndex1ToRGB565WithMask},
    {K(22, 6), _MdConvertIndex1ToRGB565WithMask},
    {K(22, 36), _MdConvertIndex1ToRGBA8888WithMask},
    {K(22, 37), _MdConvertIndex1ToRGBA8888WithMask},

    {K(23, 1), _MdConvertIndex2ToRGB888WithMask},
    {K(23, 2), _MdConvertIndex2ToRGB888WithMask},
    {K(23, 5), _MdConvertIndex2ToRGB565WithMask},
    {K(23, 6), _MdConvertIndex2ToRGB565WithMask},
    {K(23, 36), _MdConvertIndex2ToRGBA8888WithMask},
    {K(23, 37), _MdConvertIndex2ToRGBA8888WithMask},

    {K(24, 1), _MdConvertIndex4ToRGB888WithMask},
    {K(24, 2), _MdConvertIndex4ToRGB888WithMask},
    {K(24, 5), _MdConvertIndex4ToRGB565WithMask},
    {K(24, 6), _MdConvertIndex4ToRGB565WithMask},
    {K(24, 36), _MdConvertIndex4ToRGBA8888WithMask},
    {K(24, 37), _MdConvertIndex4ToRGBA8888WithMask},

    {K(25, 1), _MdConvertIndex8ToRGB888WithMask},
    {K(25, 2), _MdConvertIndex8ToRGB888WithMask},
    {K(25, 5), _MdConvertIndex8ToRGB565WithMask},
    {K(25, 6), _MdConvertIndex8ToRGB565WithMask},
    {K(25, 34), _MdConvertIndex8ToARGB8888WithMask},
    {K(25, 35), _MdConvertIndex8ToARGB8888WithMask},
    {K(25, 36), _MdConvertIndex8ToRGBA8888WithMask},
    {K(25, 37), _MdConvertIndex8ToRGBA8888WithMask},

    {K(26, 1), _MdConvertGray1ToRGB888WithMask},
    {K(26, 2), _MdConvertGray1ToRGB888WithMask},
    {K(26, 5), _MdConvertGray1ToRGB565WithMask},
    {K(26, 6), _MdConvertGray1ToRGB565WithMask},
    {K(26, 36), _MdConvertGray1ToRGBA8888WithMask},
    {K(26, 37), _MdConvertGray1ToRGBA8888WithMask},

    {K(27, 1), _MdConvertGray2ToRGB888WithMask},
    {K(27, 2), _MdConvertGray2ToRGB888WithMask},
    {K(27, 5), _MdConvertGray2ToRGB565WithMask},
    {K(27, 6), _MdConvertGray2ToRGB565WithMask},
    {K(27, 36), _MdConvertGray2ToRGBA8888WithMask},
    {K(27, 37), _MdConvertGray2ToRGBA8888WithMask},

    {K(28, 1), _MdConvertGray4ToRGB888WithMask},
    {K(28, 2), _MdConvertGray4ToRGB888WithMask},
    {K(28, 5), _MdConvertGray4ToRGB565WithMask},
    {K(28, 6), _MdConvertGray4ToRGB565WithMask},
    {K(28, 36), _MdConvertGray4ToRGBA8888WithMask},
    {K(28, 37), _MdConvertGray4ToRGBA8888WithMask},

    {K(29, 1), _MdConvertGray8ToRGB888WithMask},
    {K(29, 2), _MdConvertGray8ToRGB888WithMask},
    {K(29, 5), _MdConvertGray8ToRGB565WithMask},
    {K(29, 6), _MdConvertGray8ToRGB565WithMask},
    {K(29, 36), _MdConvertGray8ToRGBA8888WithMask},
    {K(29, 37), _MdConvertGray8ToRGBA8888WithMask},

    {K(30, 1), _MdConvertGray16ToRGB888WithMask},
    {K(30, 2), _MdConvertGray16ToRGB888WithMask},
    {K(30, 5), _MdConvertGray16ToRGB565WithMask},
    {K(30, 6), _MdConvertGray16ToRGB565WithMask},
    {K(30, 36), _MdConvertGray16ToRGBA8888WithMask},
    {K(30, 37), _MdConvertGray16ToRGBA8888WithMask},

    {K(34, 1), _MdConvertA8B8G8R8ToRGB888WithMask},
    {K(34, 2), _MdConvertA8B8G8R8ToRGB888WithMask},

    {K(36, 1), _MdConvertB8G8R8A8ToRGB888WithMask},
    {K(36, 2), _MdConvertB8G8R8A8ToRGB888WithMask},
    {K(36, 5), _MdConvertR8G8B8A8ToRGB565WithMask},
    {K(36, 6), _MdConvertR8G8B8A8ToRGB565WithMask},
    {K(36, 37), _MdConvertR8G8B8A8ToB8G8R8A8WithMask},

    {K(37, 1), _MdConvertB8G8R8A8ToRGB888WithMask},
    {K(37, 2), _MdConvertB8G8R8A8ToRGB888WithMask},
    {K(37, 5), _MdConvertB8G8R8A8ToRGB565WithMask},
    {K(37, 6), _MdConvertB8G8R8A8ToRGB565WithMask},
    {K(37, 36), _MdConvertR8G8B8A8ToB8G8R8A8WithMask},
};

// Icon mask rows: 32-bit destinations only; the swap is the dispatch row's.
constexpr IconEntry kIcon[] = {
    {K(1, 36), _MdConvertRGB888ToR8G8B8A8_ICO},   {K(1, 37), _MdConvertRGB888ToR8G8B8A8_ICO},
    {K(2, 36), _MdConvertRGB888ToR8G8B8A8_ICO},   {K(2, 37), _MdConvertRGB888ToR8G8B8A8_ICO},
    {K(22, 36), _MdConvertIndex1ToRGBA8888_ICO},  {K(22, 37), _MdConvertIndex1ToRGBA8888_ICO},
    {K(23, 36), _MdConvertIndex2ToRGBA8888_ICO},  {K(23, 37), _MdConvertIndex2ToRGBA8888_ICO},
    {K(24, 36), _MdConvertIndex4ToRGBA8888_ICO},  {K(24, 37), _MdConvertIndex4ToRGBA8888_ICO},
    {K(25, 36), _MdConvertIndex8ToRGBA8888_ICO},  {K(25, 37), _MdConvertIndex8ToRGBA8888_ICO},
};

// The initialisers are positional and must follow the member order of LineTables. Two exchanged
// counts would still compile, being plain size_t values, and would send a search past the end of
// the shorter array. Each count is the array's byte size over one row's size, so a new row is
// counted without an edit here. This works because the operands are arrays; sizeof on a pointer
// would give the pointer's size instead.
constexpr LineTables kTables = {kDispatch, sizeof kDispatch / sizeof kDispatch[0],
                                kMasked,   sizeof kMasked / sizeof kMasked[0],
                                kIcon,     sizeof kIcon / sizeof kIcon[0]};

// One search serves the three row types, since all it asks of Entry is a key member comparable
// with an MDWord. The result points into the caller's array, not to a copy, so it lives as long as
// that array does; for the tables here that is the whole run of the program.
template <class Entry>
const Entry *Find(const Entry *rows, size_t count, MDWord key) {
  // The scan goes front to back and doesn't depend on the rows being sorted, so their grouping by
  // source id is for the reader and a new row works at any position. A hit costs as many
  // comparisons as its position, and a miss costs count of them. A count of zero skips the body
  // and gives null.
  for (size_t i = 0; i < count; ++i) {
    // The whole key must match, source and destination together; there is no fallback to a near
    // format. For K(2, 5), which is 0x20005, the dispatch search passes the eight rows of source 1
    // and the row K(2, 1), then stops at index 9. The first match wins, so a second row with the
    // same key would compile but never be reached.
    if (rows[i].key == key) return &rows[i];
  }
  // Null is the ordinary answer for a pair with no row, so the result has to be tested before its
  // routine is read. Identity pairs are mostly absent: K(29, 29) has a dispatch row, but K(1, 1)
  // has none. Nor does one direction imply the other, as K(1, 18) is present and K(18, 1) is not.
  return MNull;
}

}  // namespace

// Gives access to whole tables for code that wants to walk the rows rather than look up one key.
// The reference is to constant static data, so it stays valid and there is nothing to free.
const LineTables &Tables() { return kTables; }
// The routine alone doesn't settle the output layout, so the row's swap has to travel with it.
// K(1, 5) and K(1, 6) both give _MdConvertRGB888ToRGB565, the first with swap 0 and the second
// with swap 1. For source 2 the same routine serves both destinations with the two values
// exchanged.
const DispatchEntry *FindDispatch(MDWord key) { return Find(kDispatch, kTables.dispatchCount, key); }
// A masked row has no swap of its own: K(1, 5) and K(1, 6) return the same masked routine, and
// only their dispatch rows tell them apart. Each masked key therefore needs a dispatch row, which
// holds for the present tables and should be kept when rows are added. The reverse does not hold:
// K(5, 1) can be dispatched but gives null here.
const MaskedEntry *FindMasked(MDWord key) { return Find(kMasked, kTables.maskedCount, key); }
// The rows cover sources 1, 2 and 22 to 25 with destinations 36 and 37, so K(1, 5) compares all
// twelve keys and gives null. Each icon key is also present in the dispatch table, where its swap
// is found. The routine has the type MdIconRoutine rather than MdLineRoutine, which is why these
// rows have their own struct and lookup.
const IconEntry *FindIcon(MDWord key) { return Find(kIcon, kTables.iconCount, key); }


}  // namespace qm_lineconv
