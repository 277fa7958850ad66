#!/usr/bin/python3
"""Pillow's Image.convert('YCbCr') of a colour grid (every channel at 0, 36,
73, ..., 255: eight levels, 512 colours), for the single-colour conversion
tests. Written as C++ initialisers for tests/imaging/bitmap_fill_test.cpp:
  {R, G, B, Y, Cb, Cr},
Run:   /usr/bin/python3 tools/imaging/rgb_ycbcr_pillow.py > tests/imaging/fixtures/rgb_ycbcr_pillow.inc
Check: /usr/bin/python3 tools/imaging/rgb_ycbcr_pillow.py --check tests/imaging/fixtures/rgb_ycbcr_pillow.inc
"""

from PIL import Image

from fixture_text import write_or_check

LEVELS = [round(i * 255 / 7) for i in range(8)]


def make():
    colours = [(r, g, b) for r in LEVELS for g in LEVELS for b in LEVELS]
    im = Image.new("RGB", (len(colours), 1))
    im.putdata(colours)
    ycc = list(im.convert("YCbCr").getdata())
    out = ["// Made by tools/imaging/rgb_ycbcr_pillow.py (Pillow %s); do not edit." % Image.__version__]
    for (r, g, b), (y, cb, cr) in zip(colours, ycc):
        out.append("{%d, %d, %d, %d, %d, %d}," % (r, g, b, y, cb, cr))
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    write_or_check(make())
