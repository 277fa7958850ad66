#!/usr/bin/python3
"""Writes the band-crop references of tests/smileblink/band_crop_test.cpp:
ffmpeg's Y plane of the face layout fixtures (tests/face/fixtures/prep/
picture.gray, 64 x 48, made by tools/face_prep/make_layout_fixtures.py)
cropped into a 72 x 57 work image for every orientation and mirror setting
by scipy.ndimage.map_coordinates (order 1) at the crop's exact 16.16
sample positions (a sample on the band's far edge needs no pixel beyond
it, so both give the plain bilinear value there too).

Output: tests/smileblink/fixtures/crop_turns.txt (one case a line:
orientation, mirror, x, y, w, h) and crop_turns.gray (the 72 x 57 results
one after the other). Run: /usr/bin/python3 tools/smileblink/make_crop_references.py
"""
import os
import sys

try:
    import numpy as np
    from scipy import ndimage
except ImportError:
    sys.exit("needs Debian's python3-numpy and python3-scipy for /usr/bin/python3")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SRC = os.path.join(ROOT, "tests", "face", "fixtures", "prep", "picture.gray")
OUT = os.path.join(ROOT, "tests", "smileblink", "fixtures")
W, H = 72, 57
CASES = [(1, 0, 5, 4, 50, 40), (1, 1, 5, 4, 50, 40), (2, 0, 6, 3, 40, 42),
         (2, 1, 6, 3, 40, 42), (3, 0, 10, 2, 44, 45), (3, 1, 10, 2, 44, 45),
         (1, 0, 0, 0, 63, 47)]


def positions(o, x, y, w, h):
    """16.16 source column and row of every destination pixel (row i, col j)."""
    sx = ((w if o == 1 else h) << 16) // W
    sy = ((h if o == 1 else w) << 16) // H
    i, j = np.mgrid[0:H, 0:W].astype(np.int64)
    if o == 1:
        return (x << 16) + j * sx, (y << 16) + i * sy
    if o == 2:
        return (x << 16) + i * sy, ((y + h) << 16) - j * sx
    return ((x + w) << 16) - i * sy, (y << 16) + j * sx


def crop(gray, o, m, x, y, w, h):
    C, R = positions(o, x, y, w, h)
    coords = np.stack([R.ravel() / 65536.0, C.ravel() / 65536.0])
    v = ndimage.map_coordinates(gray.astype(np.float64), coords, order=1).reshape(H, W)
    out = np.clip(np.floor(v + 1e-9), 0, 255).astype(np.uint8)
    return out[:, ::-1] if m else out


def main():
    gray = np.fromfile(SRC, np.uint8).reshape(48, 64)
    with open(os.path.join(OUT, "crop_turns.txt"), "w") as f:
        f.write("# orientation mirror x y w h: 72x57 crops of picture.gray by "
                "scipy.ndimage.map_coordinates (tools/smileblink/make_crop_references.py)\n")
        for c in CASES:
            f.write("%d %d %d %d %d %d\n" % c)
    with open(os.path.join(OUT, "crop_turns.gray"), "wb") as f:
        for c in CASES:
            f.write(crop(gray, *c).tobytes())


if __name__ == "__main__":
    main()
