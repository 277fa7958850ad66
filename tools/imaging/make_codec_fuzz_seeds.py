#!/usr/bin/python3
"""Writes the committed seeds of the codec framework's fuzz targets:
fuzz/corpus/image_info_fuzz/, a small header of every format the sniffer
reads (JPEG with an EXIF thumbnail, progressive frame, BMP info and core
headers, TIFF in both byte orders with a bits-per-sample array, ICO, WBMP,
PNG, one- and two-image GIFs, SVG text), and fuzz/corpus/codec_decode_fuzz/,
the smallest PNG, GIF and JPEG fixtures of the codec tests (interlaced,
palette, progressive and damaged files among them).
Run from the repository root:  /usr/bin/python3 tools/imaging/make_codec_fuzz_seeds.py
"""
import glob
import os
import shutil
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
OUT = os.path.join(ROOT, 'fuzz', 'corpus', 'image_info_fuzz')
DECODE_OUT = os.path.join(ROOT, 'fuzz', 'corpus', 'codec_decode_fuzz')
# (fixture pattern, how many of the smallest files under 8 KB)
DECODE_PICKS = (('tests/codecs/fixtures/png/*.png', 6), ('tests/codecs/fixtures/gif/*.gif', 5),
                ('tests/codecs/fixtures/jpeg/*.jpg', 8))


def seg(marker, body):
    return b'\xff' + bytes([marker]) + struct.pack('>H', len(body) + 2) + body


def frame(marker, w, h, comps):
    return seg(marker, struct.pack('>BHHB', 8, h, w, comps) + b'\x11\x11\x00' * comps)


def exif_jpeg():
    thumb = b'\xff\xd8' + frame(0xC0, 8, 6, 1)
    ifd1_at = 8 + 2 + 4
    thumb_at = ifd1_at + 2 + 12 + 4
    tiff = b'MM\x00\x2a' + struct.pack('>I', 8) + struct.pack('>H', 0) + struct.pack('>I', ifd1_at)
    tiff += struct.pack('>H', 1) + struct.pack('>HHII', 0x201, 4, 1, thumb_at) + struct.pack('>I', 0)
    return b'\xff\xd8' + seg(0xE0, b'JFIF\x00' + b'\x00' * 9) + seg(0xE1, b'Exif\x00\x00' + tiff + thumb) + \
        frame(0xC0, 80, 60, 3)


def tiff(order):
    e = '<' if order == b'II' else '>'
    out = order + struct.pack(e + 'HI', 42, 8) + struct.pack(e + 'H', 4)
    for tag, typ, count, value in ((0x100, 4, 1, 5), (0x101, 4, 1, 3), (0x102, 3, 3, 70), (0x115, 3, 1, 3)):
        out += struct.pack(e + 'HHI', tag, typ, count)
        out += struct.pack(e + 'HH', value, 0) if typ == 3 and count == 1 else struct.pack(e + 'I', value)
    return out.ljust(70, b'\x00') + struct.pack(e + 'HHH', 8, 8, 8)


def gif(images):
    out = b'GIF89a' + struct.pack('<HH', 2, 2) + b'\x80\x00\x00' + b'\x00\x00\x00\xff\xff\xff'
    for _ in range(images):
        out += b'\x21\xf9\x04\x00\x00\x00\x00\x00'
        out += b'\x2c' + struct.pack('<HHHH', 0, 0, 2, 2) + b'\x00\x02\x02\x44\x01\x00'
    return out + b'\x3b'


SEEDS = {
    'jpeg_exif_thumb': exif_jpeg(),
    'jpeg_progressive': b'\xff\xd8' + seg(0xDB, b'\x00' * 65) + frame(0xC2, 640, 480, 3),
    'bmp_info': b'BM' + b'\x00' * 12 + struct.pack('<IiiHH', 40, 5, -7, 1, 24) + b'\x00' * 24,
    'bmp_core': b'BM' + b'\x00' * 12 + struct.pack('<IHHHH', 12, 300, 2, 1, 8),
    'tiff_ii': tiff(b'II'),
    'tiff_mm': tiff(b'MM'),
    'ico': b'\x00\x00\x01\x00\x01\x00' + struct.pack('<BBBBHHII', 16, 16, 0, 0, 1, 32, 40, 22) +
           struct.pack('<IiiHH', 40, 16, 32, 1, 32) + b'\x00' * 24,
    'wbmp': b'\x00\x00\x81\x05\x07',
    'png': b'\x89PNG\r\n\x1a\n' + struct.pack('>I', 13) + b'IHDR' + struct.pack('>IIBBBBB', 13, 11, 8, 6, 0, 0, 0),
    'gif_one': gif(1),
    'gif_two': gif(2),
    'svg': b'<?xml version="1.0"?>\n<svg width="4" height="4"/>\n',
}


def decode_seeds():
    os.makedirs(DECODE_OUT, exist_ok=True)
    for pattern, count in DECODE_PICKS:
        files = sorted(glob.glob(os.path.join(ROOT, pattern)), key=lambda f: (os.path.getsize(f), f))
        for f in [f for f in files if os.path.getsize(f) < 8192][:count]:
            shutil.copyfile(f, os.path.join(DECODE_OUT, os.path.basename(f)))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(data)
    decode_seeds()


if __name__ == '__main__':
    main()
