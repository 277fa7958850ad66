// line_routines.h - the named line-converter routines, each one row function
// of line_rows.h. The dispatch, masked and icon tables pick from these.
#ifndef QM_IMAGING_LINE_ROUTINES_H
#define QM_IMAGING_LINE_ROUTINES_H

#include "imaging/line_rows.h"

namespace qm_lineconv {

using O = PaletteOrder;
using A = PaletteAlpha;
// The entry count follows Bits: an index can reach 2^Bits - 1 and is not checked against the
// palette, so a 4-bit row may read up to byte 63. With no source palette in the context the reader
// falls back to DefaultPalette of the same Bits.
template <int Bits, O Order, A Alpha>
using Pal = PaletteReader<Bits, Order, Alpha>;
// Inherits Out24 with the flag inverted, so 10, 20, 30 is written as 30, 20, 10 at swap 0 and
// unchanged at swap 1.
template <bool Swap>
using Out24Rev = Out24Reversed<Swap>;
using GreyFrom24 = GreyOut<GreyWeights::kShift8, true, false>;
using GreyFrom24Reversed = GreyOut<GreyWeights::kShift8, false, false>;
using GreyFrom24Swapped = GreyOut<GreyWeights::kShift8, true, true>;
using GreyFromPalette = GreyOut<GreyWeights::kDiv255, true, false>;

// Palette rows: 24 and 16 bits in R, G, B order; 32 bits R, G, B, A for 1, 2
// and 4 bits, but B, G, R, A (and A, B, G, R) for 8 bits.
inline constexpr MdLineRoutine _MdConvertIndex1ToRGB888 = &Row<Pal<1, O::kRgb, A::kEntryOr255>, Out24, false>;
// Four pixels per byte, leftmost in the top bits: 0x1B reads as indexes 0, 1, 2, 3. Without a
// palette these become greys 0, 64, 128 and 192, so the highest index is not full white.
inline constexpr MdLineRoutine _MdConvertIndex2ToRGB888 = &Row<Pal<2, O::kRgb, A::kEntryOr255>, Out24, false>;
inline constexpr MdLineRoutine _MdConvertIndex4ToRGB888 = &Row<Pal<4, O::kRgb, A::kEntryOr255>, Out24, false>;
// These exact template arguments select the hand-written specialisation of Row. At swap 1 it
// copies 4 bytes per 3-byte pixel, which works only because pixels go left to right and the last
// one copies 3. Changing any argument here falls back to the general loop.
inline constexpr MdLineRoutine _MdConvertIndex8ToRGB888 = &Row<Pal<8, O::kRgb, A::kEntryOr255>, Out24, false>;
// Packing drops low bits rather than rounding: colour 255, 128, 8 in top, middle, bottom order
// becomes high byte 0xFC and low byte 0x01.
inline constexpr MdLineRoutine _MdConvertIndex1ToRGB565 = &Row<Pal<1, O::kRgb, A::kEntryOr255>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertIndex2ToRGB565 = &Row<Pal<2, O::kRgb, A::kEntryOr255>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertIndex4ToRGB565 = &Row<Pal<4, O::kRgb, A::kEntryOr255>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertIndex8ToRGB565 = &Row<Pal<8, O::kRgb, A::kEntryOr255>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertIndex1ToRGBA8888 = &Row<Pal<1, O::kRgb, A::kEntryOr255>, OutRgba, false>;
// With the alpha switch on and no palette, alpha comes from the default ramp, whose level fills
// the fourth byte too: index 0 gets alpha 0 and index 2 gets 128.
inline constexpr MdLineRoutine _MdConvertIndex2ToRGBA8888 = &Row<Pal<2, O::kRgb, A::kEntryOr255>, OutRgba, false>;
inline constexpr MdLineRoutine _MdConvertIndex4ToRGBA8888 = &Row<Pal<4, O::kRgb, A::kEntryOr255>, OutRgba, false>;
// Entry bytes 10, 20, 30 come out in that order at swap 0, where the 4-bit row gives 30, 20, 10.
// The same swap value therefore means opposite layouts for the two, and whatever sets swap has to
// allow for it.
inline constexpr MdLineRoutine _MdConvertIndex8ToRGBA8888 = &Row<Pal<8, O::kBgr, A::kEntryOr255>, OutRgba, false>;
// Alpha first, and written only with the alpha switch on.
inline constexpr MdLineRoutine _MdConvertIndex8ToARGB8888 = &Row<Pal<8, O::kBgr, A::kEntryWhenOn>, OutArgb, false>;
// The weights add up to 255, so dividing by 255 keeps a grey entry at its own level and white at
// 255. An entry with only byte 2 set to 255 gives 76. Swap has no effect.
inline constexpr MdLineRoutine _MdConvertIndex8ToGRAY8 =
    &Row<Pal<8, O::kRgb, A::kEntryOr255>, GreyFromPalette::Writer, false>;
inline constexpr MdLineRoutine _MdConverINDEX4ToGREY =
    &Row<Pal<4, O::kRgb, A::kEntryOr255>, GreyFromPalette::Writer, false>;

// The mask tests the index, not the colour: index 0 is skipped whatever its entry holds, and a
// black entry at another index is still written.
inline constexpr MdLineRoutine _MdConvertIndex1ToRGB888WithMask = &Row<Pal<1, O::kRgb, A::kEntryOr255>, Out24, true>;
inline constexpr MdLineRoutine _MdConvertIndex2ToRGB888WithMask = &Row<Pal<2, O::kRgb, A::kEntryOr255>, Out24, true>;
inline constexpr MdLineRoutine _MdConvertIndex4ToRGB888WithMask = &Row<Pal<4, O::kRgb, A::kEntryOr255>, Out24, true>;
// Masked rows use the general loop. The 4-byte copy of the unmasked row would spill into the next
// pixel, which the mask may have to leave as it was.
inline constexpr MdLineRoutine _MdConvertIndex8ToRGB888WithMask = &Row<Pal<8, O::kRgb, A::kEntryOr255>, Out24, true>;
inline constexpr MdLineRoutine _MdConvertIndex1ToRGB565WithMask = &Row<Pal<1, O::kRgb, A::kEntryOr255>, Out565, true>;
inline constexpr MdLineRoutine _MdConvertIndex2ToRGB565WithMask = &Row<Pal<2, O::kRgb, A::kEntryOr255>, Out565, true>;
inline constexpr MdLineRoutine _MdConvertIndex4ToRGB565WithMask = &Row<Pal<4, O::kRgb, A::kEntryOr255>, Out565, true>;
inline constexpr MdLineRoutine _MdConvertIndex8ToRGB565WithMask = &Row<Pal<8, O::kRgb, A::kEntryOr255>, Out565, true>;
// Masked palette rows to 32 bits: the entry's alpha with the switch on;
// otherwise 1 bit writes 255 and the others leave alpha alone.
inline constexpr MdLineRoutine _MdConvertIndex1ToRGBA8888WithMask =
    &Row<Pal<1, O::kRgb, A::kEntryOr255>, OutRgba, true>;
// With the alpha switch off, byte 3 keeps what the destination held, so that alpha has to be set
// before the row is drawn.
inline constexpr MdLineRoutine _MdConvertIndex2ToRGBA8888WithMask =
    &Row<Pal<2, O::kRgb, A::kEntryWhenOn>, OutRgba, true>;
inline constexpr MdLineRoutine _MdConvertIndex4ToRGBA8888WithMask =
    &Row<Pal<4, O::kRgb, A::kEntryWhenOn>, OutRgba, true>;
inline constexpr MdLineRoutine _MdConvertIndex8ToRGBA8888WithMask =
    &Row<Pal<8, O::kBgr, A::kEntryWhenOn>, OutRgba, true>;
// A pixel of index 0 keeps all four destination bytes, alpha included, even with the alpha switch
// on.
inline constexpr MdLineRoutine _MdConvertIndex8ToARGB8888WithMask =
    &Row<Pal<8, O::kBgr, A::kEntryWhenOn>, OutArgb, true>;

// Grey rows.
inline constexpr MdLineRoutine _MdConvertGray1ToRGB888 = &Row<GreyReader<1, false>, Out24, false>;
inline constexpr MdLineRoutine _MdConvertGray2ToRGB888 = &Row<GreyReader<2, false>, Out24, false>;
// The nibble is shifted, not replicated, so the brightest level is 15 << 4 = 240, while 1-bit and
// 2-bit rows reach 255.
inline constexpr MdLineRoutine _MdConvertGray4ToRGB888 = &Row<GreyReader<4, false>, Out24, false>;
inline constexpr MdLineRoutine _MdConvertGray8ToRGB888 = &Row<GreyReader<8, false>, Out24, false>;
// The alpha byte of each pair is dropped, not blended: a pixel of level 0 and alpha 0 comes out
// black whatever the alpha switch says.
inline constexpr MdLineRoutine _MdConvertGray16ToRGB888 = &Row<GreyReader<16, false>, Out24, false>;
inline constexpr MdLineRoutine _MdConvertGray1ToRGB565 = &Row<GreyReader<1, false>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertGray2ToRGB565 = &Row<GreyReader<2, false>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertGray4ToRGB565 = &Row<GreyReader<4, false>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertGray8ToRGB565 = &Row<GreyReader<8, false>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertGray16ToRGB565 = &Row<GreyReader<16, false>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertGray1ToRGBA8888 = &Row<GreyReader<1, false>, OutRgba, false>;
inline constexpr MdLineRoutine _MdConvertGray2ToRGBA8888 = &Row<GreyReader<2, false>, OutRgba, false>;
inline constexpr MdLineRoutine _MdConvertGray4ToRGBA8888 = &Row<GreyReader<4, false>, OutRgba, false>;
inline constexpr MdLineRoutine _MdConvertGray8ToRGBA8888 = &Row<GreyReader<8, false>, OutRgba, false>;
inline constexpr MdLineRoutine _MdConvertGray16ToRGBA8888 = &Row<GreyReader<16, false>, OutRgba, false>;
inline constexpr MdLineRoutine _MdConvertGray1ToRGB888WithMask = &Row<GreyReader<1, true>, Out24, true>;
inline constexpr MdLineRoutine _MdConvertGray2ToRGB888WithMask = &Row<GreyReader<2, true>, Out24, true>;
inline constexpr MdLineRoutine _MdConvertGray4ToRGB888WithMask = &Row<GreyReader<4, true>, Out24, true>;
inline constexpr MdLineRoutine _MdConvertGray8ToRGB888WithMask = &Row<GreyReader<8, true>, Out24, true>;
// A level 0 pixel stays fully untouched here, since the 24-bit writer's alpha step does nothing.
inline constexpr MdLineRoutine _MdConvertGray16ToRGB888WithMask = &Row<GreyReader<16, true>, Out24, true>;
inline constexpr MdLineRoutine _MdConvertGray1ToRGB565WithMask = &Row<GreyReader<1, true>, Out565, true>;
inline constexpr MdLineRoutine _MdConvertGray2ToRGB565WithMask = &Row<GreyReader<2, true>, Out565, true>;
inline constexpr MdLineRoutine _MdConvertGray4ToRGB565WithMask = &Row<GreyReader<4, true>, Out565, true>;
inline constexpr MdLineRoutine _MdConvertGray8ToRGB565WithMask = &Row<GreyReader<8, true>, Out565, true>;
inline constexpr MdLineRoutine _MdConvertGray16ToRGB565WithMask = &Row<GreyReader<16, true>, Out565, true>;
inline constexpr MdLineRoutine _MdConvertGray1ToRGBA8888WithMask = &Row<GreyReader<1, true>, OutRgba, true>;
inline constexpr MdLineRoutine _MdConvertGray2ToRGBA8888WithMask = &Row<GreyReader<2, true>, OutRgba, true>;
inline constexpr MdLineRoutine _MdConvertGray4ToRGBA8888WithMask = &Row<GreyReader<4, true>, OutRgba, true>;
inline constexpr MdLineRoutine _MdConvertGray8ToRGBA8888WithMask = &Row<GreyReader<8, true>, OutRgba, true>;
// With the alpha switch on this one writes a non-zero alpha byte even over a
// level 0 pixel whose colour it leaves alone.
inline constexpr MdLineRoutine _MdConvertGray16ToRGBA8888WithMask = &Row<GreyReader<16, true>, OutRgba, true>;
inline constexpr MdLineRoutine _MdConvertGRAY8ToGRAY8 = &CopyRow;

// 24-bit sources keep their byte order.
inline constexpr MdLineRoutine _MdConvertReverse888 = &Row<Rgb24Reader, Out24Rev, false>;
// A pixel is skipped only when all three bytes are 0, so 0, 0, 1 is still written. The test
// precedes the exchange and gives the same result at either swap.
inline constexpr MdLineRoutine _MdConvertReverse888WithMask = &Row<Rgb24Reader, Out24Rev, true>;
inline constexpr MdLineRoutine _MdConvertRGB888ToRGB565 = &Row<Rgb24Reader, Out565, false>;
inline constexpr MdLineRoutine _MdConvertRGB888ToRGB565WithMask = &Row<Rgb24Reader, Out565, true>;
inline constexpr MdLineRoutine _MdConvertRGB888ToR8G8B8A8 = &Row<Rgb24Reader, OutRgba, false>;
inline constexpr MdLineRoutine _MdConvertRGB888ToR8G8B8A8WithMask = &Row<Rgb24Reader, OutRgba, true>;
// Alpha is 255 whatever the alpha switch says: 10, 20, 30 becomes 255, 10, 20, 30 at swap 0 and
// 255, 30, 20, 10 at swap 1.
inline constexpr MdLineRoutine _MdConvertRGB888ToA8B8G8R8 = &Row<Rgb24Reader, OutArgb, false>;
inline constexpr MdLineRoutine _MdConvertRGB888ToA8B8G8R8WithMask = &Row<Rgb24Reader, OutArgb, true>;
// Takes red from byte 2. Swap is ignored, so the source order is settled by choosing this routine
// or the next one: a pixel of 255, 0, 0 gives 29 here and 75 there.
inline constexpr MdLineRoutine _MdConvertB8G8R8ToGRAY8 = &Row<Rgb24Reader, GreyFrom24Reversed::Writer, false>;
inline constexpr MdLineRoutine _MdConvertR8G8B8ToGRAY8 = &Row<Rgb24Reader, GreyFrom24::Writer, false>;
// Red taken from byte 0 at swap 0, from byte 2 at swap 1.
inline constexpr MdLineRoutine _MdConverR8G8B8ToGREY = &Row<Rgb24Reader, GreyFrom24Swapped::Writer, false>;

// 16-bit sources: the top field first; 16 to 16 bits keeps the fields in place.
inline constexpr MdLineRoutine _MdConvertRGB565ToRGB888 = &Row<Rgb16Reader<Fields::k565>, Out24, false>;
// Bit 15 does not reach the colour. The word 0x7FFF gives 248, 248, 248, because widening leaves
// the low three bits 0.
inline constexpr MdLineRoutine _MdConvertB5G5R5ToRGB888 = &Row<Rgb16Reader<Fields::k555>, Out24, false>;
inline constexpr MdLineRoutine _MdConvertB4G4R4ToRGB888 = &Row<Rgb16Reader<Fields::k444>, Out24, false>;
// Green grows from 5 to 6 bits with a 0 at the bottom, so 0x7FFF becomes 0xFFDF rather than
// 0xFFFF.
inline constexpr MdLineRoutine _MdConvertB5G5R5ToRGB565 = &Row<Rgb16Reader<Fields::k555>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertB4G4R4ToRGB565 = &Row<Rgb16Reader<Fields::k444>, Out565, false>;
// At swap 0 the top and bottom fields trade places, so 0xF800 becomes 0x001F. Widening and
// repacking lose no bits, and swap 1 reproduces the word.
inline constexpr MdLineRoutine _MdConvertReverse565 = &Row<Rgb16Reader<Fields::k565>, Out565Reversed, false>;
// Fields widened as the 16-bit family does and weighed as the 24-bit grey rows.
inline constexpr MdLineRoutine _MdConvertR5G6B5ToGRAY8 = &Row<Rgb16Reader<Fields::k565>, GreyFrom24::Writer, false>;
// Red is the bottom field: 0x001F gives 73 here and 29 in the routine above. White reaches only
// 250, since the fields widen to 248, 252, 248.
inline constexpr MdLineRoutine _MdConvertB5G6R5ToGRAY8 =
    &Row<Rgb16Reader<Fields::k565>, GreyFrom24Reversed::Writer, false>;

// 32-bit sources: colour bytes 0, 1, 2 (B8G8R8A8 and R8G8B8A8 names) or 1, 2, 3
// (A8B8G8R8), laid over white with the alpha switch on.
inline constexpr MdLineRoutine _MdConvertB8G8R8A8ToRGB888 = &Row<Rgb32Reader<false, false>, Out24, false>;
// With the alpha switch off no pixel counts as zero, so the row is written whole as in the
// unmasked routine. With it on, black source pixels are skipped whatever their alpha.
inline constexpr MdLineRoutine _MdConvertB8G8R8A8ToRGB888WithMask = &Row<Rgb32Reader<false, true>, Out24, true>;
// With the alpha switch on and transparent colour 255, a byte of 100 at alpha 128 flattens to -79,
// which the cast to a byte turns into 177. Packing to 5-6-5 follows the flattening.
inline constexpr MdLineRoutine _MdConvertB8G8R8A8ToRGB565 = &Row<Rgb32Reader<false, false>, Out565, false>;
inline constexpr MdLineRoutine _MdConvertB8G8R8A8ToRGB565WithMask = &Row<Rgb32Reader<false, true>, Out565, true>;
// The same pointer as the B8G8R8A8 routine: only swap tells the two layouts apart, and comparing
// routine pointers cannot.
inline constexpr MdLineRoutine _MdConvertR8G8B8A8ToRGB565 = _MdConvertB8G8R8A8ToRGB565;
inline constexpr MdLineRoutine _MdConvertR8G8B8A8ToRGB565WithMask = _MdConvertB8G8R8A8ToRGB565WithMask;
inline constexpr MdLineRoutine _MdConvertA8B8G8R8ToRGB888 = &Row<Rgb32Reader<true, false>, Out24, false>;
inline constexpr MdLineRoutine _MdConvertA8B8G8R8ToRGB888WithMask = &Row<Rgb32Reader<true, true>, Out24, true>;
inline constexpr MdLineRoutine _MdConvertA8B8G8R8ToRGB565 = &Row<Rgb32Reader<true, false>, Out565, false>;
// Alpha is copied without consulting the switch and nothing is flattened: 10, 20, 30, 40 becomes
// 30, 20, 10, 40 at swap 0.
inline constexpr MdLineRoutine _MdConvertR8G8B8A8ToB8G8R8A8 = &Row<Raw32Reader, OutRgbaReversed, false>;
// The zero test ignores alpha, so an opaque black pixel 0, 0, 0, 255 also leaves all four
// destination bytes alone.
inline constexpr MdLineRoutine _MdConvertR8G8B8A8ToB8G8R8A8WithMask = &Row<Raw32Reader, OutRgbaReversed, true>;

// Icon rows: alpha from the mask row.
inline constexpr MdIconRoutine _MdConvertIndex1ToRGBA8888_ICO = &IconRow<Pal<1, O::kRgb, A::kEntryOr255>, OutRgba>;
// The mask overrides the alpha the reader supplies, so palette alpha has no effect. Colour is
// written under transparent pixels too, and index 0 is not skipped.
inline constexpr MdIconRoutine _MdConvertIndex2ToRGBA8888_ICO = &IconRow<Pal<2, O::kRgb, A::kEntryOr255>, OutRgba>;
inline constexpr MdIconRoutine _MdConvertIndex4ToRGBA8888_ICO = &IconRow<Pal<4, O::kRgb, A::kEntryOr255>, OutRgba>;
// Keeps the entry order of the plain 8-bit row to 32 bits, because a context has one swap value
// for both its line and its icon routine.
inline constexpr MdIconRoutine _MdConvertIndex8ToRGBA8888_ICO = &IconRow<Pal<8, O::kBgr, A::kEntryOr255>, OutRgba>;
// Source and mask advance separately: pixel 9 takes source bytes 27 to 29 and bit 6 of mask byte
// 1.
inline constexpr MdIconRoutine _MdConvertRGB888ToR8G8B8A8_ICO = &IconRow<Rgb24Reader, OutRgba>;

}  // namespace qm_lineconv

#endif  // QM_IMAGING_LINE_ROUTINES_H
