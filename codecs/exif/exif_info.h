// The EXIF information record: one value slot per supported tag and one
// 16-bit count per tag, and the one table of rows (directory, tag, slot,
// width, kind) through which the field access, the reader and the block
// writer all reach the slots.
#ifndef CODECS_EXIF_EXIF_INFO_H
#define CODECS_EXIF_EXIF_INFO_H

#include "qmcomdef.h"

// Number of tags of the record (and of rows of the table).
#define ME_EXIF_TAG_COUNT 70

// Get and set tag of InteroperabilityIndex (in the file it is tag 0x0001 of
// the Interoperability directory, which GPSLatitudeRef shares in the GPS one).
#define ME_TAG_INTEROPERABILITY_INDEX 0xFFFF00F8u

struct MeExifInfo {
  MDWord kind;  // 1
  MChar *make;
  MChar *model;
  MByte dateTimeOriginal[20];
  MByte dateTimeDigitized[20];
  MByte exifVersion[4];
  MDWord xResolution[2];  // numerator, denominator
  MDWord yResolution[2];
  MDWord resolutionUnit;
  MChar *userComment;
  MChar *relatedSoundFile;
  MChar *oecf;
  MChar *spatialFrequencyResponse;
  MByte fileSource;
  MByte sceneType;
  MWord flash;
  MWord *isoSpeedRatings;
  MWord subjectLocation[2];
  MWord lightSource;
  MWord exposureProgram;
  MWord colorSpace;
  MWord sensingMethod;
  MLong shutterSpeedValue[2];
  MDWord fNumber[2];
  MDWord apertureValue[2];
  MDWord compressedBitsPerPixel[2];
  MDWord exposureTime[2];
  MDWord focalLength[2];
  MLong brightnessValue[2];
  MLong exposureBiasValue[2];
  MDWord maxApertureValue[2];
  MDWord subjectDistance[2];
  MDWord meteringMode;
  MDWord flashEnergy[2];
  MDWord exposureIndex[2];
  MByte dateTime[20];
  MChar *software;
  MWord orientation;
  MChar *imageDescription;
  MWord yCbCrPositioning;
  MChar *copyright;
  MByte componentsConfiguration[4];
  MByte flashpixVersion[4];
  MWord pixelXDimension;
  MWord pixelYDimension;
  MChar *makerNote;
  // One count per table row (the row's index); 0 means "not set". For a
  // text it is the length, for ISOSpeedRatings the number of values.
  MWord counts[ME_EXIF_TAG_COUNT];
  MByte gpsVersionID[4];
  MByte gpsLatitudeRef;
  MDWord gpsLatitude[6];  // degrees, minutes, seconds as three rationals
  MByte gpsLongitudeRef;
  MDWord gpsLongitude[6];
  MByte gpsAltitudeRef;
  MDWord gpsAltitude[2];
  MWord whiteBalance;
  MDWord digitalZoomRatio[2];
  MWord contrast;
  MWord saturation;
  MWord sharpness;
  MWord sceneCaptureType;
  MChar *gpsAreaInformation;
  MWord exposureMode;
  MChar *interoperabilityIndex;
  // TIFF-relative offsets found by the reader (read only).
  MDWord exifIfdOffset;
  MDWord gpsIfdOffset;
  MDWord interoperabilityIfdOffset;
  MDWord thumbnailOffset;
  MDWord thumbnailLength;
  MWord customRendered;
  MWord focalLengthIn35mmFilm;
  MWord gainControl;
  MByte interoperabilityVersion[4];  // set by the reader only
};

// The small thumbnail description made by kind 0 (nothing in the library
// asks for it): kind 0, three zero words, X and Y resolution, unit.
struct MeExifThumbInfo {
  MDWord kind;
  MDWord reserved[3];
  MDWord xResolution;
  MDWord yResolution;
  MDWord resolutionUnit;
};

namespace qmexif {

enum ExifIfd : MByte { kIfd0, kIfdExif, kIfdInterop, kIfdGps, kIfd1 };

// How a slot holds its value.
enum SlotKind : MByte {
  kSlotText,      // owned NUL-terminated text
  kSlotIso,       // owned array of 16-bit values
  kSlotBytes,     // fixed bytes (1, 4 or 20)
  kSlotWord,      // MWord
  kSlotDWord,     // MDWord
  kSlotWords,     // two MWord
  kSlotRational,  // MDWord pairs (1 or 3 rationals)
  kSlotSRational  // MLong pair
};

// How a value stands in the file (type, count and bytes of its entry).
enum ValueForm : MByte {
  kFormAscii,         // ASCII, length + 1 with the NUL
  kFormInteropIndex,  // ASCII as above; an absent text is written empty
  kFormMakerNote,     // UNDEFINED, the text without NUL; reserves length + 8
  kFormCodedText,     // UNDEFINED, 8-byte "ASCII" character code and the text
  kFormDate,          // ASCII, the whole 20-byte slot
  kFormUndefined,     // UNDEFINED, the slot bytes
  kFormByteArray,     // BYTE, the slot bytes
  kFormRef,           // ASCII 2: the letter and its NUL
  kFormShort,         // SHORT: the slot's 16-bit values (low 16 bits of a DWord)
  kFormShortArray,    // SHORT, the ISOSpeedRatings array
  kFormRational,      // RATIONAL, one or three
  kFormSRational,     // SRATIONAL
  kFormIfdPointer,    // LONG, an offset the writer computes
  kFormLong           // LONG, a value kept by the reader only
};

// When the writer writes an entry.
enum WriteWhen : MByte {
  kNever,
  kAlways,
  kTextNonEmpty,   // text present and not empty
  kTextPresent,    // text (or array) present, also when empty
  kValueNonZero,   // any slot byte non-zero
  kFirstByte,      // first slot byte non-zero
  kDenomNonZero,   // rational denominator non-zero
  kSecondNonZero,  // second 16-bit value non-zero
  kValueOrCount,   // value or count non-zero
  kDenomOrCount,   // denominator or count non-zero
  kCountSet,       // count non-zero
  kHasGps,         // bExistGps
  kHasInterop      // bExistInteroperabilty
};

enum RowAccess : MByte { kGet = 1, kSet = 2, kRead = 4 };

struct ExifTagRow {
  MDWord apiTag;     // tag number of MeGetExifFieldData and MeSetExifFieldData
  MWord fileTag;     // tag number in its directory
  ExifIfd ifd;
  SlotKind slot;
  MByte width;       // bytes of a fixed slot (0 for texts and ISOSpeedRatings)
  ValueForm form;
  WriteWhen when;
  MByte access;      // RowAccess bits
  MWord offset;      // offset of the slot in MeExifInfo
};

// The table, rows grouped by directory in the writer's entry order.
const ExifTagRow *TagRows();

// The row index of a get/set tag, -1 when the table has none.
MLong FindApiRow(MDWord apiTag);

// The row index of a tag of a directory, -1 when the table has none.
MLong FindFileRow(ExifIfd ifd, MWord fileTag);

inline MByte *SlotOf(MeExifInfo *info, const ExifTagRow &row) {
  return reinterpret_cast<MByte *>(info) + row.offset;
}
inline const MByte *SlotOf(const MeExifInfo *info, const ExifTagRow &row) {
  return reinterpret_cast<const MByte *>(info) + row.offset;
}
inline MChar **TextSlot(MeExifInfo *info, const ExifTagRow &row) {
  return reinterpret_cast<MChar **>(SlotOf(info, row));
}
inline MChar *TextOf(const MeExifInfo *info, const ExifTagRow &row) {
  return *reinterpret_cast<MChar *const *>(SlotOf(info, row));
}

// Length of a slot's text, 0 when absent.
MDWord TextLength(const MChar *text);

// Replaces an owned text (or ISOSpeedRatings array) by a copy of size bytes
// followed by a NUL; false when out of memory (the old value stays).
bool ReplaceOwnedBytes(MChar **slot, const MByte *bytes, MDWord size);

}  // namespace qmexif

MRESULT MeCreateExifInfo(MVoid **record, MDWord kind);
MVoid MeFreeExifInfo(MeExifInfo *info);
MRESULT MeGetExifFieldData(MeExifInfo *info, MDWord tag, MVoid *buffer, MDWord *size);
MRESULT MeSetExifFieldData(MeExifInfo *info, MDWord tag, const MVoid *data, MLong size);
MRESULT MeUpdateTagLength(MeExifInfo *info, MDWord tag);
MRESULT MeUpdateTagLengthAll(MeExifInfo *info);
MBool bExistGps(const MeExifInfo *info);
MBool bExistInteroperabilty(const MeExifInfo *info);

#endif  // CODECS_EXIF_EXIF_INFO_H
