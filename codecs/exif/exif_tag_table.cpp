// The one table of the EXIF tags the record keeps: for each, its directory,
// file tag, slot, width, how it stands in the file and when it is written.
#include <stddef.h>

#include "codecs/exif/exif_info.h"

namespace qmexif {
namespace {

// The slot is the field's byte offset in MeExifInfo, so moving a field needs no change here and a
// misspelt one does not compile. The offset is cast to MWord, so the record must stay small enough
// for an MWord to hold each offset.
#define SLOT(field) static_cast<MWord>(offsetof(MeExifInfo, field))
// The access bits steer the lookups: FindApiRow finds a row only if it has kGet or kSet, so a row
// with kRead alone, such as the GPS pointer 0x8825, cannot be reached by its API tag.
constexpr MByte kGS = kGet | kSet | kRead;  // an ordinary tag
// FindApiRow still finds these rows, as kGet is enough, so code that stores a value has to test
// kSet itself. For the two IFD pointers marked so, the writer fills in an offset from its own
// layout and does not use the stored value.
constexpr MByte kGR = kGet | kRead;         // read only

// Rows by directory in the writer's entry order; the row index is the tag's
// count index in the record.
constexpr ExifTagRow kRows[] = {
    // IFD0
    {0x010F, 0x010F, kIfd0, kSlotText, 0, kFormAscii, kTextNonEmpty, kGS, SLOT(make)},
    {0x0110, 0x0110, kIfd0, kSlotText, 0, kFormAscii, kTextNonEmpty, kGS, SLOT(model)},
    {0x0112, 0x0112, kIfd0, kSlotWord, 2, kFormShort, kValueNonZero, kGS, SLOT(orientation)},
    {0x011A, 0x011A, kIfd0, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(xResolution)},
    {0x011B, 0x011B, kIfd0, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(yResolution)},
    {0x0128, 0x0128, kIfd0, kSlotDWord, 4, kFormShort, kValueNonZero, kGS, SLOT(resolutionUnit)},
    {0x0131, 0x0131, kIfd0, kSlotText, 0, kFormAscii, kTextNonEmpty, kGS, SLOT(software)},
    {0x010E, 0x010E, kIfd0, kSlotText, 0, kFormAscii, kTextPresent, kGS, SLOT(imageDescription)},
    {0x0132, 0x0132, kIfd0, kSlotBytes, 20, kFormDate, kFirstByte, kGS, SLOT(dateTime)},
    {0x0213, 0x0213, kIfd0, kSlotWord, 2, kFormShort, kValueNonZero, kGS, SLOT(yCbCrPositioning)},
    {0x8298, 0x8298, kIfd0, kSlotText, 0, kFormAscii, kTextPresent, kGS, SLOT(copyright)},
    {0x8769, 0x8769, kIfd0, kSlotDWord, 4, kFormIfdPointer, kAlways, kGR, SLOT(exifIfdOffset)},
    {0x8825, 0x8825, kIfd0, kSlotDWord, 4, kFormIfdPointer, kHasGps, kRead, SLOT(gpsIfdOffset)},
    // Exif IFD
    {0x829A, 0x829A, kIfdExif, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(exposureTime)},
    {0x829D, 0x829D, kIfdExif, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(fNumber)},
    {0x8827, 0x8827, kIfdExif, kSlotIso, 0, kFormShortArray, kTextPresent, kGS, SLOT(isoSpeedRatings)},
    {0x9000, 0x9000, kIfdExif, kSlotBytes, 4, kFormUndefined, kFirstByte, kGS, SLOT(exifVersion)},
    {0x9003, 0x9003, kIfdExif, kSlotBytes, 20, kFormDate, kFirstByte, kGS, SLOT(dateTimeOriginal)},
    {0x9004, 0x9004, kIfdExif, kSlotBytes, 20, kFormDate, kFirstByte, kGS, SLOT(dateTimeDigitized)},
    {0x9101, 0x9101, kIfdExif, kSlotBytes, 4, kFormUndefined, kAlways, kGS, SLOT(componentsConfiguration)},
    {0x9102, 0x9102, kIfdExif, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(compressedBitsPerPixel)},
    {0x9201, 0x9201, kIfdExif, kSlotSRational, 8, kFormSRational, kDenomNonZero, kGS, SLOT(shutterSpeedValue)},
    {0x9202, 0x9202, kIfdExif, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(apertureValue)},
    {0x9203, 0x9203, kIfdExif, kSlotSRational, 8, kFormSRational, kDenomNonZero, kGS, SLOT(brightnessValue)},
    {0x9204, 0x9204, kIfdExif, kSlotSRational, 8, kFormSRational, kDenomNonZero, kGS, SLOT(exposureBiasValue)},
    {0x9205, 0x9205, kIfdExif, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(maxApertureValue)},
    {0x9206, 0x9206, kIfdExif, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(subjectDistance)},
    {0xA214, 0xA214, kIfdExif, kSlotWords, 4, kFormShort, kSecondNonZero, kGS, SLOT(subjectLocation)},
    {0xA20B, 0xA20B, kIfdExif, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(flashEnergy)},
    {0x9207, 0x9207, kIfdExif, kSlotDWord, 4, kFormShort, kValueNonZero, kGS, SLOT(meteringMode)},
    {0x9208, 0x9208, kIfdExif, kSlotWord, 2, kFormShort, kValueNonZero, kGS, SLOT(lightSource)},
    {0xA300, 0xA300, kIfdExif, kSlotBytes, 1, kFormUndefined, kValueNonZero, kGS, SLOT(fileSource)},
    {0xA301, 0xA301, kIfdExif, kSlotBytes, 1, kFormUndefined, kValueNonZero, kGS, SLOT(sceneType)},
    {0x9209, 0x9209, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(flash)},
    {0xA215, 0xA215, kIfdExif, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(exposureIndex)},
    {0x920A, 0x920A, kIfdExif, kSlotRational, 8, kFormRational, kDenomNonZero, kGS, SLOT(focalLength)},
    {0x927C, 0x927C, kIfdExif, kSlotText, 0, kFormMakerNote, kTextPresent, kGS, SLOT(makerNote)},
    {0x9286, 0x9286, kIfdExif, kSlotText, 0, kFormCodedText, kTextPresent, kGS, SLOT(userComment)},
    {0xA000, 0xA000, kIfdExif, kSlotBytes, 4, kFormUndefined, kValueNonZero, kGS, SLOT(flashpixVersion)},
    {0x8822, 0x8822, kIfdExif, kSlotWord, 2, kFormShort, kValueNonZero, kGS, SLOT(exposureProgram)},
    {0xA001, 0xA001, kIfdExif, kSlotWord, 2, kFormShort, kValueNonZero, kGS, SLOT(colorSpace)},
    {0xA217, 0xA217, kIfdExif, kSlotWord, 2, kFormShort, kValueNonZero, kGS, SLOT(sensingMethod)},
    {0xA002, 0xA002, kIfdExif, kSlotWord, 2, kFormShort, kValueNonZero, kGS, SLOT(pixelXDimension)},
    {0xA003, 0xA003, kIfdExif, kSlotWord, 2, kFormShort, kValueNonZero, kGS, SLOT(pixelYDimension)},
    {0xA403, 0xA403, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(whiteBalance)},
    {0xA404, 0xA404, kIfdExif, kSlotRational, 8, kFormRational, kDenomOrCount, kGS, SLOT(digitalZoomRatio)},
    {0xA408, 0xA408, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(contrast)},
    {0xA409, 0xA409, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(saturation)},
    {0xA40A, 0xA40A, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(sharpness)},
    {0xA406, 0xA406, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(sceneCaptureType)},
    {0xA402, 0xA402, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(exposureMode)},
    {0xA401, 0xA401, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(customRendered)},
    {0xA405, 0xA405, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(focalLengthIn35mmFilm)},
    {0xA407, 0xA407, kIfdExif, kSlotWord, 2, kFormShort, kValueOrCount, kGS, SLOT(gainControl)},
    {0xA005, 0xA005, kIfdExif, kSlotDWord, 4, kFormIfdPointer, kHasInterop, kGR, SLOT(interoperabilityIfdOffset)},
    // Kept in the record, neither read nor written.
    {0xA004, 0xA004, kIfdExif, kSlotText, 0, kFormAscii, kNever, kGet | kSet, SLOT(relatedSoundFile)},
    {0x8828, 0x8828, kIfdExif, kSlotText, 0, kFormAscii, kNever, kGet | kSet, SLOT(oecf)},
    {0xA20C, 0xA20C, kIfdExif, kSlotText, 0, kFormAscii, kNever, kGet | kSet, SLOT(spatialFrequencyResponse)},
    // Interoperability IFD
    {ME_TAG_INTEROPERABILITY_INDEX, 0x0001, kIfdInterop, kSlotText, 0, kFormInteropIndex, kAlways, kGS,
     SLOT(interoperabilityIndex)},
    {0, 0x0002, kIfdInterop, kSlotBytes, 4, kFormUndefined, kAlways, kRead, SLOT(interoperabilityVersion)},
    // GPS IFD
    {0x0000, 0x0000, kIfdGps, kSlotBytes, 4, kFormByteArray, kCountSet, kGS, SLOT(gpsVersionID)},
    {0x0001, 0x0001, kIfdGps, kSlotBytes, 1, kFormRef, kCountSet, kGS, SLOT(gpsLatitudeRef)},
    {0x0002, 0x0002, kIfdGps, kSlotRational, 24, kFormRational, kCountSet, kGS, SLOT(gpsLatitude)},
    {0x0003, 0x0003, kIfdGps, kSlotBytes, 1, kFormRef, kCountSet, kGS, SLOT(gpsLongitudeRef)},
    {0x0004, 0x0004, kIfdGps, kSlotRational, 24, kFormRational, kCountSet, kGS, SLOT(gpsLongitude)},
    {0x0005, 0x0005, kIfdGps, kSlotBytes, 1, kFormByteArray, kCountSet, kGS, SLOT(gpsAltitudeRef)},
    {0x0006, 0x0006, kIfdGps, kSlotRational, 8, kFormRational, kCountSet, kGS, SLOT(gpsAltitude)},
    {0x001C, 0x001C, kIfdGps, kSlotText, 0, kFormCodedText, kTextPresent, kGS, SLOT(gpsAreaInformation)},
    // IFD1: the thumbnail's place, kept by the reader (the writer makes IFD1 itself)
    {0x0201, 0x0201, kIfd1, kSlotDWord, 4, kFormLong, kNever, kGR, SLOT(thumbnailOffset)},
    {0x0202, 0x0202, kIfd1, kSlotDWord, 4, kFormLong, kNever, kGR, SLOT(thumbnailLength)},
};

#undef SLOT
// Row numbers double as indexes into the record's counts, so the rows and ME_EXIF_TAG_COUNT have
// to change together; the table has 70 rows, 0 to 69. The test catches a missing or extra row but
// not two swapped ones, which would change what a stored index means and the order in which
// PlanDirectory emits entries.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == ME_EXIF_TAG_COUNT, "one row per counted tag");

}  // namespace

// The table has static storage, so the pointer stays valid for the whole run. It carries no
// length: loops stop at ME_EXIF_TAG_COUNT, and the -1 of a failed lookup must not be used as an
// index.
const ExifTagRow *TagRows() { return kRows; }

// A linear search over the API tags in which the first match wins. API and file tags differ for
// the interoperability index, whose file tag 0x0001 is also that of the GPS latitude reference;
// its own API number keeps the two apart.
MLong FindApiRow(MDWord apiTag) {
  // The access test matters for tag 0: row 59, the interoperability version, carries 0 as its API
  // tag but has kRead alone, so it is passed over and FindApiRow(0) gives row 60, gpsVersionID.
  for (MLong i = 0; i < ME_EXIF_TAG_COUNT; ++i)
    if ((kRows[i].access & (kGet | kSet)) != 0 && kRows[i].apiTag == apiTag) return i;
  // Unknown tags and those of rows closed to the API give the same -1, so a caller cannot tell
  // them apart. Row 0 is a valid result (0x010F), so callers have to test for a negative value,
  // not for zero.
  return -1;
}

// The directory is part of the key because file tags repeat between directories: 0x0002 is row 59
// in the interoperability IFD and row 62, the latitude, in the GPS IFD.
MLong FindFileRow(ExifIfd ifd, MWord fileTag) {
  // No access bits are tested here. 0xA004 in the Exif IFD gives row 55 although it lacks kRead,
  // so code that fills the record has to look at the row's access before storing.
  for (MLong i = 0; i < ME_EXIF_TAG_COUNT; ++i)
    if (kRows[i].ifd == ifd && kRows[i].fileTag == fileTag) return i;
  // A tag known only in another directory also ends here: 0x010F asked for in the Exif IFD gives
  // -1.
  return -1;
}

}  // namespace qmexif
