#!/usr/bin/python3
"""Where each pixel of a turned and mirrored bitmap comes from, by numpy.

For a 6 x 4 picture and its 3 x 2 chroma plane, every rotation (0, 90, 180,
270 degrees clockwise: np.rot90(a, -k)) followed by every flip (bit 0
np.fliplr, bit 1 np.flipud of the turned picture), as the source index
(y * width + x) of each destination pixel in row order; and OpenCV's
cv2.ROTATE_90_CLOCKWISE of a 3 x 2 picture, which must agree with numpy's.
Written as C++ initialisers for tests/imaging/bitmap_transform_test.cpp:
  {width, height, rotation, flip, outWidth, outHeight, {source index per pixel}}
Run:   /usr/bin/python3 tools/imaging/bitmap_orient_maps.py > tests/imaging/fixtures/bitmap_orient_maps.inc
Check: /usr/bin/python3 tools/imaging/bitmap_orient_maps.py --check tests/imaging/fixtures/bitmap_orient_maps.inc
"""

import cv2
import numpy as np

from fixture_text import write_or_check


def oriented(a, rotation, flip):
    a = np.rot90(a, -(rotation // 90))
    if flip & 1:
        a = np.fliplr(a)
    if flip & 2:
        a = np.flipud(a)
    return a


def make():
    out = ["// Made by tools/imaging/bitmap_orient_maps.py (numpy %s, OpenCV %s); do not edit."
           % (np.__version__, cv2.__version__)]
    for w, h in ((6, 4), (3, 2)):
        idx = np.arange(w * h, dtype=np.int32).reshape(h, w)
        for rotation in (0, 90, 180, 270):
            for flip in range(4):
                o = oriented(idx, rotation, flip)
                out.append("{%d, %d, %d, %d, %d, %d, {%s}}," % (
                    w, h, rotation, flip, o.shape[1], o.shape[0], ", ".join(str(v) for v in o.ravel())))
    small = np.arange(6, dtype=np.uint8).reshape(2, 3)
    cw = cv2.rotate(small, cv2.ROTATE_90_CLOCKWISE)
    assert np.array_equal(cw, oriented(small, 90, 0)), "numpy and OpenCV disagree on clockwise"
    out.append("// cv2.ROTATE_90_CLOCKWISE of 3 x 2:")
    out.append("{3, 2, 90, -1, %d, %d, {%s}}," % (cw.shape[1], cw.shape[0], ", ".join(str(v) for v in cw.ravel())))
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    write_or_check(make())
