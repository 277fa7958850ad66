#!/usr/bin/python3
"""Writes the expected integral images of the face engine's tests, made by
OpenCV's cv2.integral2 (Debian's python3-opencv) on pseudo-random 8-bit
images.

The pixels come from a 32-bit linear congruential generator that the test
reproduces (x = x * 1664525 + 1013904223 mod 2^32, pixel = x >> 24, row by
row), so only the sizes, the seed and digests of OpenCV's results are
stored. A digest is FNV-1a 64 over the little-endian bytes of the entries in
row-major order: 4 bytes per 32-bit entry, 8 per 64-bit entry.

Run:  /usr/bin/python3 tools/face_core/make_integral_fixtures.py \
          > tests/face/fixtures/core/integral_cv2.txt
"""
import sys

try:
    import cv2
    import numpy as np
except ImportError:
    sys.exit("needs Debian's python3-opencv and python3-numpy for /usr/bin/python3")

# (width, height, seed): odd and even sizes; 72x57 and 72x65 are the smile
# and blink engines' work images; the last ones have squared sums beyond
# 2^31 and need 64-bit squares.
CASES = [
    (72, 57, 15), (72, 65, 16), (1, 1, 1), (2, 2, 2), (3, 1, 3), (1, 4, 4), (7, 5, 5), (8, 6, 6), (31, 17, 7),
    (32, 24, 8), (161, 121, 9), (160, 120, 10), (75, 203, 11),
    (400, 300, 12), (321, 241, 13), (640, 480, 14),
]


def pixels(w, h, seed):
    x = seed & 0xFFFFFFFF
    out = np.empty(w * h, np.uint8)
    for i in range(w * h):
        x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
        out[i] = x >> 24
    return out.reshape(h, w)


def fnv(arr, dtype):
    data = np.ascontiguousarray(arr.astype(dtype)).tobytes()
    h = 0xCBF29CE484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def main():
    print("# width height seed sum32 sq32 sq64 (FNV-1a 64 digests of cv2.integral2);")
    print("# sq32 is '-' where the squared sums pass 2^31. Made by")
    print("# tools/face_core/make_integral_fixtures.py with OpenCV %s." % cv2.__version__)
    for w, h, seed in CASES:
        img = pixels(w, h, seed)
        s, q64 = cv2.integral2(img, sdepth=cv2.CV_32S, sqdepth=cv2.CV_64F)
        q64 = q64.astype(np.int64)
        sq32 = "-"
        if int(q64[-1, -1]) < 2**31:
            _, q32 = cv2.integral2(img, sdepth=cv2.CV_32S, sqdepth=cv2.CV_32S)
            sq32 = "%016x" % fnv(q32, "<i4")
        print("%d %d %d %016x %s %016x" % (w, h, seed, fnv(s, "<i4"), sq32, fnv(q64, "<i8")))


if __name__ == "__main__":
    main()
