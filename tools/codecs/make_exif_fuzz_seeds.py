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

exif_surgery_fuzz (the in-place EXIF insertion; the first byte picks the
block and the spare room of the fixed-block run): the tagged, FPXR and
JFIF files above and one with an XMP APP1, a comment holding FF DB, a DHT
and a DRI among the APP segments, each whole and as 32 prefixes.

exif_trailing_fuzz (the QRKM and FF EA readers and writers): a JPEG file
with a QRKM block and trailer after its EOI, one with an extended block,
one with both kinds of false trailer, each whole and as 32 prefixes.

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


def mixed_segments(jpeg, exif):
    """JFIF APP0, an XMP APP1, a comment holding FF DB, the first DHT moved up, the EXIF APP1, a DRI."""
    app0_end = 4 + struct.unpack(">H", jpeg[4:6])[0]
    at, dht = app0_end, b""
    while not dht:
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        if jpeg[at + 1] == 0xC4:
            dht = jpeg[at:at + 2 + length]
            rest = jpeg[app0_end:at] + jpeg[at + 2 + length:]
        at += 2 + length
    xmp = b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"
    comment = b"\xff\xdb \xff\xe1"
    segs = (b"\xff\xe1" + struct.pack(">H", len(xmp) + 2) + xmp +
            b"\xff\xfe" + struct.pack(">H", len(comment) + 2) + comment + dht + exif + b"\xff\xdd\0\x04\0\0")
    return jpeg[:app0_end] + segs + rest


def qrkm_block(item):
    """A QRKM block of one 0x1001 item and its 20-byte trailer."""
    header = b"QRKM" + struct.pack("<HHII", 16, 0x0101, 1, 0)
    block = header + struct.pack("<HHII", 0x1001, 0, len(item), 28) + item
    return block + header + struct.pack("<I", len(block) + 20)


def ext_block(data):
    """An extended block: the data, number 1, version bytes 0 1, "QM", L, FF EA."""
    return data + b"\x01\x00\x00\x01QM" + struct.pack(">I", len(data) + 10) + b"\xff\xea"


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
        mixed = mixed_segments(base, exif_app1(mm))
        write_seeds("exif_surgery_fuzz", [(name, bytes([k]) + data) for k, (name, data) in enumerate(
            [("tagged_ii.jpg", ii), ("jfif_fpxr.jpg", fpxr), ("jfif.jpg", base), ("mixed.jpg", mixed)])])
        write_seeds("exif_trailing_fuzz", [("qrkm.jpg", base + qrkm_block(b"maker data")),
                                           ("ext.jpg", base + ext_block(b"extended data")),
                                           ("false.jpg", base + b"QRKM\x10\0\x01\x01" + b"\0" * 8 +
                                            struct.pack("<I", 400) + b"\0\x01QM\0\0\0\x0c\xff\xea")])

    run9 = qm_segment(9, 300, 0, bytes(range(200))) + qm_segment(7, 50, 0, b"x" * 50) + \
        qm_segment(9, 300, 1, bytes(range(100)))
    filler = qm_segment(3, 120, 0, b"abc" * 20) + qm_segment(0, 120, 1, b"\xff" * 60)
    # The fuzzer asks for the id in the first two bytes (little-endian).
    write_seeds("exif_app2_fuzz", [("run9.bin", b"\x09\x00" + run9), ("filler.bin", b"\x03\x00" + filler)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
