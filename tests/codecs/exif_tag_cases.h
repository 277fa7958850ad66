// The record's tags as exiftool and exiv2 name them, with the conversions
// between a record's value and what `exiftool -args -n -G1` and
// `exiv2 -Pkv` print, for the reader and writer tests.
#ifndef TESTS_CODECS_EXIF_TAG_CASES_H
#define TESTS_CODECS_EXIF_TAG_CASES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/exif/exif_info.h"

namespace exifcases {

// Checks a record's tags against the text two command-line tools print. The table in Cases gives
// each tag its name in either tool and a Form, and that Form picks the conversion. Going out,
// Field fetches the slot bytes and RenderExiftool or RenderExiv2 turns them into text; coming in,
// Encode turns exiftool's text into slot bytes. ParseArgs and ParseExiv2 split tool output into
// maps keyed by the names in the table, and SameValue compares the texts. Numbers in slots lie low
// byte first, and the memcpy reads rely on a host of that order.
enum class Form {
  kText,          // a text
  kUserText,      // a text after the "ASCII" character code (exiv2: "charset=Ascii ...")
  kNumber,        // an integer of 1, 2 or 4 bytes
  kRational,      // one rational (signed or not)
  kShutterApex,   // APEX time value; exiftool -n prints the seconds
  kApertureApex,  // APEX aperture value; exiftool -n prints the f-number
  kChars4,        // 4 bytes printed as text ("0220")
  kByteList,      // 4 bytes printed as numbers ("1 2 3 0")
  kChar,          // one letter
  kDegrees,       // three rationals: degrees, minutes, seconds
  kDate,          // the 20-byte date text
  kWordList       // 16-bit values (ISOSpeedRatings, SubjectLocation)
};

// The tag is the id the record's API takes, so it has to be unique across directories: 0x0001 is
// GPSLatitudeRef here, and the interoperability index goes by a constant of its own. The two names
// must match the tools' output letter for letter, since they serve as map keys.
struct TagCase {
  MDWord tag;
  const char *exiftool;  // -G1 group and name
  const char *exiv2;     // exiv2 key
  Form form;
};

// Every tag the writer writes (MakerNote aside: exiftool reads it only for
// makers it knows).
inline const std::vector<TagCase> &Cases() {
  // Built on the first call and kept for the program's life, so references to rows stay valid. The
  // Form follows what exiftool -n prints: BrightnessValue is an APEX value too but is printed
  // unconverted, hence kRational.
  static const std::vector<TagCase> cases = {
      {0x010F, "IFD0:Make", "Exif.Image.Make", Form::kText},
      {0x0110, "IFD0:Model", "Exif.Image.Model", Form::kText},
      {0x0112, "IFD0:Orientation", "Exif.Image.Orientation", Form::kNumber},
      {0x011A, "IFD0:XResolution", "Exif.Image.XResolution", Form::kRational},
      {0x011B, "IFD0:YResolution", "Exif.Image.YResolution", Form::kRational},
      {0x0128, "IFD0:ResolutionUnit", "Exif.Image.ResolutionUnit", Form::kNumber},
      {0x0131, "IFD0:Software", "Exif.Image.Software", Form::kText},
      {0x010E, "IFD0:ImageDescription", "Exif.Image.ImageDescription", Form::kText},
      {0x0132, "IFD0:ModifyDate", "Exif.Image.DateTime", Form::kDate},
      {0x0213, "IFD0:YCbCrPositioning", "Exif.Image.YCbCrPositioning", Form::kNumber},
      {0x8298, "IFD0:Copyright", "Exif.Image.Copyright", Form::kText},
      {0x829A, "ExifIFD:ExposureTime", "Exif.Photo.ExposureTime", Form::kRational},
      {0x829D, "ExifIFD:FNumber", "Exif.Photo.FNumber", Form::kRational},
      {0x8827, "ExifIFD:ISO", "Exif.Photo.ISOSpeedRatings", Form::kWordList},
      {0x9000, "ExifIFD:ExifVersion", "Exif.Photo.ExifVersion", Form::kChars4},
      {0x9003, "ExifIFD:DateTimeOriginal", "Exif.Photo.DateTimeOriginal", Form::kDate},
      {0x9004, "ExifIFD:CreateDate", "Exif.Photo.DateTimeDigitized", Form::kDate},
      {0x9101, "ExifIFD:ComponentsConfiguration", "Exif.Photo.ComponentsConfiguration", Form::kByteList},
      {0x9102, "ExifIFD:CompressedBitsPerPixel", "Exif.Photo.CompressedBitsPerPixel", Form::kRational},
      {0x9201, "ExifIFD:ShutterSpeedValue", "Exif.Photo.ShutterSpeedValue", Form::kShutterApex},
      {0x9202, "ExifIFD:ApertureValue", "Exif.Photo.ApertureValue", Form::kApertureApex},
      {0x9203, "ExifIFD:BrightnessValue", "Exif.Photo.BrightnessValue", Form::kRational},
      {0x9204, "ExifIFD:ExposureCompensation", "Exif.Photo.ExposureBiasValue", Form::kRational},
      {0x9205, "ExifIFD:MaxApertureValue", "Exif.Photo.MaxApertureValue", Form::kApertureApex},
      {0x9206, "ExifIFD:SubjectDistance", "Exif.Photo.SubjectDistance", Form::kRational},
      {0xA214, "ExifIFD:SubjectLocation", "Exif.Photo.SubjectLocation", Form::kWordList},
      {0xA20B, "ExifIFD:FlashEnergy", "Exif.Photo.FlashEnergy", Form::kRational},
      {0x9207, "ExifIFD:MeteringMode", "Exif.Photo.MeteringMode", Form::kNumber},
      {0x9208, "ExifIFD:LightSource", "Exif.Photo.LightSource", Form::kNumber},
      {0xA300, "ExifIFD:FileSource", "Exif.Photo.FileSource", Form::kNumber},
      {0xA301, "ExifIFD:SceneType", "Exif.Photo.SceneType", Form::kNumber},
      {0x9209, "ExifIFD:Flash", "Exif.Photo.Flash", Form::kNumber},
      {0xA215, "ExifIFD:ExposureIndex", "Exif.Photo.ExposureIndex", Form::kRational},
      {0x920A, "ExifIFD:FocalLength", "Exif.Photo.FocalLength", Form::kRational},
      {0x9286, "ExifIFD:UserComment", "Exif.Photo.UserComment", Form::kUserText},
      {0xA000, "ExifIFD:FlashpixVersion", "Exif.Photo.FlashpixVersion", Form::kChars4},
      {0x8822, "ExifIFD:ExposureProgram", "Exif.Photo.ExposureProgram", Form::kNumber},
      {0xA001, "ExifIFD:ColorSpace", "Exif.Photo.ColorSpace", Form::kNumber},
      {0xA217, "ExifIFD:SensingMethod", "Exif.Photo.SensingMethod", Form::kNumber},
      {0xA002, "ExifIFD:ExifImageWidth", "Exif.Photo.PixelXDimension", Form::kNumber},
      {0xA003, "ExifIFD:ExifImageHeight", "Exif.Photo.PixelYDimension", Form::kNumber},
      {0xA403, "ExifIFD:WhiteBalance", "Exif.Photo.WhiteBalance", Form::kNumber},
      {0xA404, "ExifIFD:DigitalZoomRatio", "Exif.Photo.DigitalZoomRatio", Form::kRational},
      {0xA408, "ExifIFD:Contrast", "Exif.Photo.Contrast", Form::kNumber},
      {0xA409, "ExifIFD:Saturation", "Exif.Photo.Saturation", Form::kNumber},
      {0xA40A, "ExifIFD:Sharpness", "Exif.Photo.Sharpness", Form::kNumber},
      {0xA406, "ExifIFD:SceneCaptureType", "Exif.Photo.SceneCaptureType", Form::kNumber},
      {0xA402, "ExifIFD:ExposureMode", "Exif.Photo.ExposureMode", Form::kNumber},
      {0xA401, "ExifIFD:CustomRendered", "Exif.Photo.CustomRendered", Form::kNumber},
      {0xA405, "ExifIFD:FocalLengthIn35mmFormat", "Exif.Photo.FocalLengthIn35mmFilm", Form::kNumber},
      {0xA407, "ExifIFD:GainControl", "Exif.Photo.GainControl", Form::kNumber},
      {ME_TAG_INTEROPERABILITY_INDEX, "InteropIFD:InteropIndex", "Exif.Iop.InteroperabilityIndex", Form::kText},
      {0x0000, "GPS:GPSVersionID", "Exif.GPSInfo.GPSVersionID", Form::kByteList},
      {0x0001, "GPS:GPSLatitudeRef", "Exif.GPSInfo.GPSLatitudeRef", Form::kChar},
      {0x0002, "GPS:GPSLatitude", "Exif.GPSInfo.GPSLatitude", Form::kDegrees},
      {0x0003, "GPS:GPSLongitudeRef", "Exif.GPSInfo.GPSLongitudeRef", Form::kChar},
      {0x0004, "GPS:GPSLongitude", "Exif.GPSInfo.GPSLongitude", Form::kDegrees},
      {0x0005, "GPS:GPSAltitudeRef", "Exif.GPSInfo.GPSAltitudeRef", Form::kNumber},
      {0x0006, "GPS:GPSAltitude", "Exif.GPSInfo.GPSAltitude", Form::kRational},
      {0x001C, "GPS:GPSAreaInformation", "Exif.GPSInfo.GPSAreaInformation", Form::kUserText},
  };
  return cases;
}

// A tag the API does not know gives a negative row and counts as unsigned.
inline bool IsSigned(MDWord tag) {
  MLong row = qmexif::FindApiRow(tag);
  return row >= 0 && qmexif::TagRows()[row].slot == qmexif::kSlotSRational;
}

// Asks twice: a null buffer yields the size, then the second call fills the bytes. A failed call
// and a zero size both come back as an empty vector, so callers need one test.
inline std::vector<MByte> Field(MeExifInfo *info, MDWord tag) {
  MDWord size = 0;
  if (MeGetExifFieldData(info, tag, nullptr, &size) != 0) return {};
  std::vector<MByte> out(size);
  if (size != 0 && MeGetExifFieldData(info, tag, out.data(), &size) != 0) return {};
  return out;
}

// Copies instead of casting the pointer, as the offset need not be aligned. The caller makes sure
// that four bytes exist from there on.
inline MDWord U32At(const std::vector<MByte> &v, size_t at) {
  MDWord x = 0;
  std::memcpy(&x, &v[at], 4);
  return x;
}

// Reads eight bytes, numerator first. The sign matters for the same bits: FF FF FF FF over 3 is
// -1/3 when signed and about 1431655765 when not. A zero denominator yields 0, so no infinity or
// NaN reaches the text.
inline double RationalAt(const std::vector<MByte> &v, size_t at, bool isSigned) {
  MDWord num = U32At(v, at), den = U32At(v, at + 4);
  if (den == 0) return 0;
  return isSigned ? static_cast<double>(static_cast<MLong>(num)) / static_cast<MLong>(den)
                  : static_cast<double>(num) / den;
}

// Ten significant digits without trailing zeros: 28/10 gives "2.8" and 1/3 gives "0.3333333333".
inline std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// The unit is 1 or 2 bytes. The bytes 64 00 C8 00 (hex) give "100 200" in words and "100 0 200 0"
// in bytes; an odd byte left at the end of a word list is dropped.
inline std::string Join(const std::vector<MByte> &v, size_t unit) {
  std::string out;
  for (size_t i = 0; i + unit <= v.size(); i += unit) {
    MDWord x = unit == 1 ? v[i] : static_cast<MDWord>(v[i] | (v[i + 1] << 8));
    out += (out.empty() ? "" : " ") + std::to_string(x);
  }
  return out;
}

// Stops at the first zero, which drops padding, or at the end of the bytes when there is no
// terminator.
inline std::string CString(const std::vector<MByte> &v) {
  return std::string(reinterpret_cast<const char *>(v.data()), strnlen(reinterpret_cast<const char *>(v.data()), v.size()));
}

// A record's value as `exiftool -n` prints it; empty when the record has none.
inline std::string RenderExiftool(MeExifInfo *info, const TagCase &c) {
  std::vector<MByte> v = Field(info, c.tag);
  if (v.empty()) return "";
  switch (c.form) {
    case Form::kText:
    case Form::kUserText:
    case Form::kDate: return CString(v);
    case Form::kNumber: {
      // Starts from zero so that slots of one or two bytes widen correctly: 06 00 gives 6.
      MDWord x = 0;
      std::memcpy(&x, v.data(), v.size() < 4 ? v.size() : 4);
      return std::to_string(x);
    }
    case Form::kRational: return Number(RationalAt(v, 0, IsSigned(c.tag)));
    // Exposure time is 2 to the minus value: 7/1 gives 0.0078125 seconds. The slot is signed
    // because times above one second have negative values.
    case Form::kShutterApex: return Number(std::pow(2.0, -RationalAt(v, 0, true)));
    // The f-number is 2 to half the value: 4/1 gives 4.
    case Form::kApertureApex: return Number(std::pow(2.0, RationalAt(v, 0, false) / 2));
    case Form::kChars4: return std::string(v.begin(), v.begin() + 4);
    case Form::kByteList: return Join(v, 1);
    case Form::kChar: return std::string(1, static_cast<char>(v[0]));
    case Form::kDegrees:
      // Needs 24 bytes, three rationals in a row: 48, 30 and 36 give 48 + 0.5 + 0.01 = 48.51.
      return Number(RationalAt(v, 0, false) + RationalAt(v, 8, false) / 60 + RationalAt(v, 16, false) / 3600);
    case Form::kWordList: return Join(v, 2);
  }
  return "";
}

// A record's value as `exiv2 -Pkv` prints it (rationals exact).
inline std::string RenderExiv2(MeExifInfo *info, const TagCase &c) {
  std::vector<MByte> v = Field(info, c.tag);
  if (v.empty()) return "";
  // Leaves the fraction unreduced and does not divide, so 28/10 stays "28/10" and a zero
  // denominator shows as it is.
  auto rational = [&](size_t at) {
    MDWord num = U32At(v, at), den = U32At(v, at + 4);
    if (IsSigned(c.tag)) return std::to_string(static_cast<MLong>(num)) + "/" + std::to_string(static_cast<MLong>(den));
    return std::to_string(num) + "/" + std::to_string(den);
  };
  switch (c.form) {
    case Form::kUserText: return "charset=Ascii " + CString(v);
    case Form::kRational:
    case Form::kShutterApex:
    case Form::kApertureApex: return rational(0);
    case Form::kDegrees: return rational(0) + " " + rational(8) + " " + rational(16);
    // exiv2 prints the character codes, so "0220" becomes "48 50 50 48".
    case Form::kChars4: return Join(v, 1);
    default: return RenderExiftool(info, c);
  }
}

// The slot bytes of an `exiftool -n` value, for MeSetExifFieldData.
inline std::vector<MByte> Encode(const TagCase &c, const std::string &value) {
  std::vector<MByte> out;
  // Shifts give the low byte first: 300 becomes 2C 01 00 00.
  auto put32 = [&](MDWord x) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<MByte>(x >> (8 * i)));
  };
  // Keeps four decimals: 2.8 becomes 28000/10000, while a value that is whole after rounding gets
  // the denominator 1, as 5 becomes 5/1. Negative values pass through MLong first, because
  // converting a negative double straight to an unsigned type is undefined.
  auto rational = [&](double x) {
    double scaled = std::round(x * 10000);
    if (scaled == std::round(x) * 10000) {
      put32(static_cast<MDWord>(static_cast<MLong>(std::round(x))));
      put32(1);
    } else {
      put32(static_cast<MDWord>(static_cast<MLong>(scaled)));
      put32(10000);
    }
  };
  std::istringstream in(value);
  double d = std::atof(value.c_str());
  MDWord size = 0;
  switch (c.form) {
    case Form::kText:
    case Form::kUserText:
    case Form::kDate:
      out.assign(value.begin(), value.end());
      out.push_back(0);
      // A full date has 19 characters and its zero, which makes 20; a shorter one is padded with
      // zeros.
      if (c.form == Form::kDate) out.resize(20, 0);
      break;
    case Form::kNumber: {
      MLong row = qmexif::FindApiRow(c.tag);
      // The width comes from the API's row, so the tag must be one the API knows. The value 6 in a
      // two-byte slot becomes 06 00.
      size = qmexif::TagRows()[row].width;
      MDWord x = static_cast<MDWord>(std::atol(value.c_str()));
      for (MDWord i = 0; i < size; ++i) out.push_back(static_cast<MByte>(x >> (8 * i)));
      break;
    }
    case Form::kRational: rational(d); break;
    // Inverse of the rendering, for times above zero: 0.0078125 seconds gives 7/1.
    case Form::kShutterApex: rational(-std::log2(d)); break;
    // Also needs a positive value: f/2.8 gives about 2.9709, stored as 29709/10000.
    case Form::kApertureApex: rational(2 * std::log2(d)); break;
    case Form::kChars4: out.assign(value.begin(), value.begin() + 4); break;
    case Form::kByteList:
      // Reads into an int, since extracting into a byte type would take single characters instead
      // of numbers.
      for (int x; in >> x;) out.push_back(static_cast<MByte>(x));
      break;
    case Form::kChar: out.push_back(static_cast<MByte>(value[0])); break;
    case Form::kDegrees: {
      // Expects a value of zero or more, as the hemisphere is in the Ref tags. 48.51 splits into
      // 48, 30 and 36; the small floating-point error in the seconds vanishes when rational rounds
      // to four decimals.
      double deg = std::floor(d), min = std::floor((d - deg) * 60), sec = ((d - deg) * 60 - min) * 60;
      rational(deg);
      rational(min);
      rational(sec);
      break;
    }
    case Form::kWordList:
      for (int x; in >> x;) {
        // Low byte first, as Join reads words back: 300 becomes 2C 01.
        out.push_back(static_cast<MByte>(x));
        out.push_back(static_cast<MByte>(x >> 8));
      }
      break;
  }
  return out;
}

// Numbers (and lists of numbers) agree within 1e-4 relative; texts exactly.
inline bool SameValue(const std::string &a, const std::string &b) {
  if (a == b) return true;
  std::istringstream x(a), y(b);
  std::string p, q;
  // Stays false when neither text holds a token, so an empty text and one of blanks differ.
  bool any = false;
  while (true) {
    bool hp = static_cast<bool>(x >> p), hq = static_cast<bool>(y >> q);
    // Lists of different lengths differ, even if one begins with the other.
    if (hp != hq) return false;
    if (!hp) return any;
    char *end1 = nullptr, *end2 = nullptr;
    double u = std::strtod(p.c_str(), &end1), v = std::strtod(q.c_str(), &end2);
    // A token that is not a number through to its end settles it: the texts already differ, so
    // "QMTest" and "QMTEST" do not match.
    if (*end1 != 0 || *end2 != 0) return false;
    // The tolerance scales with the first value but never drops below 1e-4: 100 and 100.009 agree,
    // 100 and 100.02 do not. Below 1 it is absolute, which absorbs the four-decimal rounding in
    // Encode: 0.000125 and 0.0001 agree.
    if (std::fabs(u - v) > 1e-4 * std::fmax(1.0, std::fabs(u))) return false;
    any = true;
  }
}

// "-Group:Name=value" lines of exiftool -args.
inline std::map<std::string, std::string> ParseArgs(const std::string &text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Splits at the first equals sign, so a value may contain more of them. Lines of another shape
    // are skipped, and a repeated name keeps its last value.
    size_t eq = line.find('=');
    if (line.size() < 2 || line[0] != '-' || eq == std::string::npos) continue;
    out[line.substr(1, eq - 1)] = line.substr(eq + 1);
  }
  return out;
}

// "Key   value" lines of exiv2 -Pkv.
inline std::map<std::string, std::string> ParseExiv2(const std::string &text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    // Skips the padding between the columns but keeps spaces inside the value. A key followed by
    // nothing but spaces is entered with an empty value, while a line without a space is left out.
    size_t value = line.find_first_not_of(' ', space);
    out[line.substr(0, space)] = value == std::string::npos ? "" : line.substr(value);
  }
  return out;
}

}  // namespace exifcases

#endif  // TESTS_CODECS_EXIF_TAG_CASES_H
