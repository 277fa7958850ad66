#!/usr/bin/python3
"""Host step of tests/imaging/palette_quantize_test.cpp: decodes the colour
photos of the scene data with Pillow into raw 24-bit rows (R, G, B, rows
padded to 4 bytes) and notes the PSNR of Pillow's own 128-colour median cut
beside each, so that the test (on any target) can put ours next to it.

Run: /usr/bin/python3 tools/imaging/quantize_photos.py <data dir> <out dir>
Writes <out dir>/manifest.txt with lines "file width height pillow_psnr";
an empty manifest when the photos are absent.
"""
import glob
import math
import os
import sys

import numpy as np
from PIL import Image


def main(data, out):
    os.makedirs(out, exist_ok=True)
    lines = []
    for path in sorted(glob.glob(os.path.join(data, "eval", "voc9", "*.jpg"))):
        im = Image.open(path).convert("RGB")
        a = np.asarray(im)
        h, w, _ = a.shape
        stride = (3 * w + 3) // 4 * 4
        rows = np.zeros((h, stride), np.uint8)
        rows[:, :3 * w] = a.reshape(h, 3 * w)
        name = os.path.splitext(os.path.basename(path))[0] + ".rgb"
        rows.tofile(os.path.join(out, name))
        q = np.asarray(im.quantize(128, method=Image.Quantize.MEDIANCUT).convert("RGB")).astype(float)
        mse = ((q - a.astype(float)) ** 2).mean()
        lines.append("%s %d %d %.2f" % (name, w, h, 10 * math.log10(255 * 255 / mse)))
    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + ("\n" if lines else ""))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
