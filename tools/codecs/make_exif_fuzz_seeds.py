#!/usr/bin/python3
"""Makes the seed folders of the EXIF fuzz targets in fuzz/corpus/.

exif_header_fuzz (MeGetExifInfo, MeGetThumbnailData, MeGetExternStreamData
and the frame-header reader on arbitrary header bytes): a few small JPEG
files made by cjpeg and tagged by exiftool (both byte orders, GPS, a
thumbnail; one JFIF file with FPXR APP2 segments), each whole and as 32
evenly spaced prefixes.

exif_app2_fuzz (MeReadExifApp2 on blocks of segments): a few runs of tagged
"QM" FPXR segments with filler, whole and as 32 prefixes. The fuzzer reads
the first two bytes as the id it asks for.

Run: /usr/bin/python3 tools/codecs/make_exif_fuzz_seeds.py
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from make_exif_fixtures import tag  # the script's own folder is on the path

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def run(*cmd, stdin=None):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, input=stdin).stdout


def grey_jpeg(width, height, *options):
    pixels = bytes((x * 31 + y * 17) & 255 for y in range(height) for x in range(width))
    return run("cjpeg", "-grayscale", *options, stdin=b"P5 %d %d 255\n" % (width, height) + pixels)


def fpxr_jfif(jpeg, exif_app1):
    """JFIF APP0, the EXIF APP1 and two APP2 FPXR segments of 17-byte headers."""
    app0_end = 4 + struct.unpack(">H", jpeg[4:6])[0]
    segs = b""
    for index, piece in enumerate((bytes(range(40)), bytes(range(40, 70)))):
        body = b"FPXR\0\0\x02" + struct.pack("<H", index) + b"\0\0\0\0" + piece
        segs += b"\xff\xe2" + struct.pack(">H", len(body) + 2) + body
    return jpeg[:app0_end] + exif_app1 + segs + jpeg[app0_end:]


def exif_app1(jpeg):
    at = 2
    while at + 4 <= len(jpeg):
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        if jpeg[at + 1] == 0xE1 and jpeg[at + 4:at + 10] == b"Exif\0\0":
            return jpeg[at:at + 2 + length]
        at += 2 + length
    raise SystemExit("no EXIF APP1")


def qm_segment(ident, total, sequence, data):
    return (b"\xff\xe2" + struct.pack(">H", len(data) + 20) + b"FPXR\0\0QM\0\0" +
            struct.pack("<HIH", ident, total, sequence) + data)


def write_seeds(target, files):
    folder = os.path.join(CORPUS, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in files:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        for k in range(1, 33):
            cut = len(data) * k // 33
            with open(os.path.join(folder, "%s.prefix%02d" % (name, k)), "wb") as f:
                f.write(data[:cut])


def main():
    with tempfile.TemporaryDirectory() as tmp:
        base = grey_jpeg(8, 8)
        thumb_path = os.path.join(tmp, "thumb.jpg")
        with open(thumb_path, "wb") as f:
            f.write(grey_jpeg(8, 8, "-quality", "10"))
        common = ["-Make=Qm", "-Model=Fuzz seed", "-ISO=100", "-FNumber=2.8", "-UserComment=seed",
                  "-InteropIndex=R98", "-GPSLatitude=41.5", "-GPSLatitudeRef=N", "-GPSVersionID=2.2.0.0"]
        ii = tag(base, tmp, "ii.jpg", "-ExifByteOrder=II", *common, "-ThumbnailImage<=" + thumb_path)
        mm = tag(base, tmp, "mm.jpg", "-ExifByteOrder=MM", *common)
        fpxr = fpxr_jfif(base, exif_app1(ii))
        write_seeds("exif_header_fuzz", [("tagged_ii.jpg", ii), ("tagged_mm.jpg", mm), ("jfif_fpxr.jpg", fpxr)])

    run9 = qm_segment(9, 300, 0, bytes(range(200))) + qm_segment(7, 50, 0, b"x" * 50) + \
        qm_segment(9, 300, 1, bytes(range(100)))
    filler = qm_segment(3, 120, 0, b"abc" * 20) + qm_segment(0, 120, 1, b"\xff" * 60)
    # The fuzzer asks for the id in the first two bytes (little-endian).
    write_seeds("exif_app2_fuzz", [("run9.bin", b"\x09\x00" + run9), ("filler.bin", b"\x03\x00" + filler)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
