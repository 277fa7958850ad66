#!/usr/bin/python3
"""Checks the PNG encoder's files with PIL: every <name>.png in the folder
that has a <name>.ref (the "w h channels" line and the bytes the encoder
test expects PIL to read: sub-byte grey scaled to 0..255, 16-bit samples by
their high byte, palette images as R, G, B) must read back as that array.

Usage: png_check.py <folder>
"""
import glob
import os
import sys

import numpy as np
from PIL import Image


def pil_samples(path):
    im = Image.open(path)
    if im.mode == "P":
        im = im.convert("RGB")
    elif im.mode == "1":
        im = im.convert("L")
    a = np.array(im)
    if im.mode in ("I;16", "I;16B", "I"):
        a = (a.astype(np.uint32) >> 8).astype(np.uint8)
    if a.ndim == 2:
        a = a[:, :, None]
    return a.astype(np.uint8)


def main():
    folder = sys.argv[1]
    checked = bad = 0
    for ref in sorted(glob.glob(os.path.join(folder, "*.ref"))):
        with open(ref, "rb") as f:
            w, h, c = map(int, f.readline().split())
            want = np.frombuffer(f.read(), dtype=np.uint8).reshape(h, w, c)
        got = pil_samples(ref[:-4] + ".png")
        if got.shape != want.shape or not np.array_equal(got, want):
            print("%s: PIL reads other pixels than the encoder was given" % ref[:-4])
            bad += 1
        checked += 1
    print("%d PNG files checked with PIL, %d differ" % (checked, bad))
    sys.exit(1 if bad or not checked else 0)


if __name__ == "__main__":
    main()
