#!/usr/bin/python3
"""Makes the EXIF test fixtures in tests/codecs/fixtures/exif/.

Small JPEG files are made by cjpeg (libjpeg-turbo-progs) and tagged by
exiftool (libimage-exiftool-perl) in both byte orders; what exiftool reads
back is written beside each file, so the tests (also on ARM, where the tools
do not run) compare the library's reader with exiftool:

  <name>.jpg     the fixture
  <name>.args    `exiftool -args -n -a -G1 -EXIF:all` of it
  <name>.thumb   `exiftool -b -ThumbnailImage` of it (tagged files only)
  jfif_fpxr.fpxr the APP2 data carried by jfif_fpxr.jpg
  small_exif.jpg a JFIF file with an EXIF APP1 of two tags (smaller than
                 any block the library writes)
  mixed_segments.jpg  an ImageMagick file with an ICC profile (-profile
                 sRGB.icc of icc-profiles-free), rearranged: JFIF APP0, an
                 XMP APP1, a comment holding FF DB and FF E1, a DHT, the
                 small EXIF APP1 with two FPXR APP2 segments, a DRI, the ICC
                 APP2, then the remaining tables

Segment rearrangements (an XMP APP1 before the EXIF one, a comment holding
FF DB, fill bytes before markers, FPXR APP2 segments) are done here on the
bytes, marker by marker. Run: /usr/bin/python3 tools/codecs/make_exif_fixtures.py
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "codecs", "fixtures", "exif")
ICC = "/usr/share/color/icc/Gray.icc"
ICC_RGB = "/usr/share/color/icc/sRGB.icc"

# Every tag of the record that exiftool can write, as exiftool -n values.
TAGS = [
    ("IFD0:Make", "Canon"), ("IFD0:Model", "PowerShot A1"), ("IFD0:Orientation", "6"),
    ("IFD0:XResolution", "72"), ("IFD0:YResolution", "96"), ("IFD0:ResolutionUnit", "2"),
    ("IFD0:Software", "qm 1.0"), ("IFD0:ImageDescription", "A test scene"),
    ("IFD0:ModifyDate", "2024:01:02 03:04:05"), ("IFD0:YCbCrPositioning", "2"),
    ("IFD0:Copyright", "(c) nobody"),
    ("ExifIFD:ExposureTime", "0.004"), ("ExifIFD:FNumber", "2.8"), ("ExifIFD:ISO", "200"),
    ("ExifIFD:ExifVersion", "0220"), ("ExifIFD:DateTimeOriginal", "2024:01:02 03:04:06"),
    ("ExifIFD:CreateDate", "2024:01:02 03:04:07"), ("ExifIFD:ComponentsConfiguration", "1 2 3 0"),
    ("ExifIFD:CompressedBitsPerPixel", "3"), ("ExifIFD:ShutterSpeedValue", "0.004"),
    ("ExifIFD:ApertureValue", "2.8"), ("ExifIFD:BrightnessValue", "-1.5"),
    ("ExifIFD:ExposureCompensation", "-0.5"), ("ExifIFD:MaxApertureValue", "2"),
    ("ExifIFD:SubjectDistance", "3.5"), ("ExifIFD:SubjectLocation", "32 24"),
    ("ExifIFD:FlashEnergy", "12"), ("ExifIFD:MeteringMode", "5"), ("ExifIFD:LightSource", "1"),
    ("ExifIFD:FileSource", "3"), ("ExifIFD:SceneType", "1"), ("ExifIFD:Flash", "25"),
    ("ExifIFD:ExposureIndex", "200"), ("ExifIFD:FocalLength", "6.3"),
    ("ExifIFD:UserComment", "hello world"), ("ExifIFD:FlashpixVersion", "0100"),
    ("ExifIFD:ExposureProgram", "2"), ("ExifIFD:ColorSpace", "1"), ("ExifIFD:SensingMethod", "2"),
    ("ExifIFD:ExifImageWidth", "64"), ("ExifIFD:ExifImageHeight", "48"),
    ("ExifIFD:WhiteBalance", "1"), ("ExifIFD:DigitalZoomRatio", "1.5"), ("ExifIFD:Contrast", "2"),
    ("ExifIFD:Saturation", "1"), ("ExifIFD:Sharpness", "2"), ("ExifIFD:SceneCaptureType", "3"),
    ("ExifIFD:ExposureMode", "1"), ("ExifIFD:CustomRendered", "1"),
    ("ExifIFD:FocalLengthIn35mmFormat", "35"), ("ExifIFD:GainControl", "2"),
    ("InteropIFD:InteropIndex", "R98"), ("InteropIFD:InteropVersion", "0100"),
    ("GPS:GPSVersionID", "2 2 0 0"), ("GPS:GPSLatitudeRef", "N"), ("GPS:GPSLatitude", "41.5"),
    ("GPS:GPSLongitudeRef", "W"), ("GPS:GPSLongitude", "2.25"), ("GPS:GPSAltitudeRef", "1"),
    ("GPS:GPSAltitude", "12.5"), ("GPS:GPSAreaInformation", "Camp"),
]


def run(*cmd, stdin=None):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, input=stdin).stdout


def ppm(width, height, grey=False):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            v = (x * 255 // max(1, width - 1), y * 255 // max(1, height - 1), (x + y) * 4 & 255)
            pixels += bytes(v[:1] if grey else v)
    return (b"P5" if grey else b"P6") + b" %d %d 255\n" % (width, height) + bytes(pixels)


def cjpeg(width, height, *options, grey=False):
    return run("cjpeg", *options, stdin=ppm(width, height, grey))


def segments(jpeg):
    """The header segments after SOI as (code, whole segment bytes), and the rest from SOS."""
    assert jpeg[:2] == b"\xff\xd8"
    at, out = 2, []
    while True:
        assert jpeg[at] == 0xFF
        code = jpeg[at + 1]
        if code == 0xDA:
            return out, jpeg[at:]
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        out.append((code, jpeg[at:at + 2 + length]))
        at += 2 + length


def join(segs, rest, fill=0):
    return b"\xff\xd8" + b"".join(b"\xff" * fill + s for _, s in segs) + b"\xff" * fill + rest


def tag(data, tmp, name, *args):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(data)
    run("exiftool", "-q", "-overwrite_original", *args, path)
    with open(path, "rb") as f:
        return f.read()


def tagged(base, order, path, thumb_path, tmp):
    args = ["exiftool", "-q", "-overwrite_original", "-n", "-ExifByteOrder=" + order]
    args += ["-%s=%s" % kv for kv in TAGS]
    args += ["-ThumbnailImage<=" + thumb_path, "-XMP-dc:Title=xmp title", "-ICC_Profile<=" + ICC]
    with open(path, "wb") as f:
        f.write(base)
    run(*args, path)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def describe(name):
    path = os.path.join(OUT, name + ".jpg")
    write(name + ".args", run("exiftool", "-args", "-n", "-a", "-G1", "-EXIF:all", path))


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        base = cjpeg(64, 48, "-quality", "60")
        thumb = cjpeg(16, 12, "-quality", "50")
        thumb_path = os.path.join(tmp, "thumb.jpg")
        with open(thumb_path, "wb") as f:
            f.write(thumb)
        for order, name in (("II", "tagged_ii"), ("MM", "tagged_mm")):
            path = os.path.join(OUT, name + ".jpg")
            tagged(base, order, path, thumb_path, tmp)
            describe(name)
            write(name + ".thumb", run("exiftool", "-b", "-ThumbnailImage", path))

        # The same EXIF behind a comment holding FF DB and an XMP APP1, with
        # fill bytes before every marker.
        with open(os.path.join(OUT, "tagged_mm.jpg"), "rb") as f:
            segs, rest = segments(f.read())
        exif = [s for s in segs if s[0] == 0xE1 and s[1][4:10] == b"Exif\0\0"]
        xmp = [s for s in segs if s[0] == 0xE1 and s[1][4:10] != b"Exif\0\0"]
        others = [s for s in segs if s[0] != 0xE1]
        comment = b"keep \xff\xdb going"
        com = (0xFE, b"\xff\xfe" + struct.pack(">H", len(comment) + 2) + comment)
        write("xmp_first.jpg", join([others[0], com] + xmp + exif + others[1:], rest, fill=3))

        # JFIF APP0, EXIF APP1 and APP2 "FPXR" segments of 17-byte headers.
        jfif_segs, jfif_rest = segments(base)
        fpxr = bytes((i * 37 + 11) & 255 for i in range(300))
        pieces = [fpxr[:200], fpxr[200:]]
        app2 = []
        for index, piece in enumerate(pieces):
            header = b"FPXR\0\0\x02" + struct.pack("<H", index) + b"\0\0\0\0"
            body = header + piece
            app2.append((0xE2, b"\xff\xe2" + struct.pack(">H", len(body) + 2) + body))
        write("jfif_fpxr.jpg", join(jfif_segs[:1] + exif + app2 + jfif_segs[1:], jfif_rest))
        write("jfif_fpxr.fpxr", fpxr)

        # A small EXIF APP1, alone and among every other kind of header segment.
        small = tag(base, tmp, "small.jpg", "-Make=Q", "-Model=R")
        write("small_exif.jpg", small)
        small_exif = [s for s in segments(small)[0] if s[0] == 0xE1]
        src = os.path.join(tmp, "base.jpg")
        with open(src, "wb") as f:
            f.write(base)
        icc_path = os.path.join(tmp, "icc.jpg")
        run("convert", src, "-profile", ICC_RGB, icc_path)
        with open(icc_path, "rb") as f:
            icc_segs, icc_rest = segments(f.read())
        app0 = [s for s in icc_segs if s[0] == 0xE0]
        icc = [s for s in icc_segs if s[0] == 0xE2]
        tables = [s for s in icc_segs if s[0] not in (0xE0, 0xE2)]
        dht = [s for s in tables if s[0] == 0xC4][:1]
        rest_tables = [s for s in tables if s not in dht]
        comment = b"keep \xff\xdb and \xff\xe1 going"
        com = (0xFE, b"\xff\xfe" + struct.pack(">H", len(comment) + 2) + comment)
        dri = (0xDD, b"\xff\xdd\x00\x04\x00\x00")
        write("mixed_segments.jpg",
              join(app0 + xmp + [com] + dht + small_exif + app2 + [dri] + icc + rest_tables, icc_rest))

        # Frame kinds for the frame-header reader.
        write("frame_baseline.jpg", base)
        write("frame_extended.jpg", cjpeg(24, 16, "-quality", "5"))  # 16-bit tables: SOF1
        write("frame_progressive.jpg", cjpeg(24, 16, "-progressive"))
        write("frame_grey.jpg", cjpeg(24, 16, grey=True))
        write("frame_arithmetic.jpg", cjpeg(24, 16, "-arithmetic"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
