#!/usr/bin/python3
"""Host check of tests/imaging/bmp_writer_test.cpp: every BMP the test wrote
(<dir>/<width>_<height>_<bits>.bmp beside the raw rows it was given,
<...>.raw) is read back by Pillow and by ImageMagick's `convert ... txt:`,
and both must give the pixels the raw rows mean (bottom row first; 1 bit
black and white, 4 bits a grey ramp, 8 bits grey, 16 bits 5-6-5, 24 and 32
bits B, G, R).
Run: /usr/bin/python3 tools/imaging/bmp_readback.py <dir>
"""
import glob
import os
import re
import subprocess
import sys

from PIL import Image


def expected(raw, w, h, bits):
    stride = (w * bits + 31) // 32 * 4
    out = []
    for y in range(h):
        row = raw[(h - 1 - y) * stride:(h - y) * stride]
        for x in range(w):
            if bits in (1, 4):
                per = 8 // bits
                v = (row[x // per] >> (8 - bits * (x % per + 1))) & ((1 << bits) - 1)
                g = v * 255 // ((1 << bits) - 1)
                out.append((g, g, g))
            elif bits == 8:
                out.append((row[x],) * 3)
            elif bits == 16:
                wd = row[2 * x] | row[2 * x + 1] << 8
                r, g, b = wd >> 11, (wd >> 5) & 63, wd & 31
                out.append(((r * 255 + 15) // 31, (g * 255 + 31) // 63, (b * 255 + 15) // 31))
            else:
                n = bits // 8
                p = row[n * x:n * x + 3]
                out.append((p[2], p[1], p[0]))
    return out


def magick(path, w, h):
    text = subprocess.run(["convert", path, "-depth", "8", "txt:-"], check=True,
                          capture_output=True, text=True).stdout
    px = {}
    for line in text.splitlines():
        m = re.match(r"(\d+),(\d+):\s*\(([^)]*)\)", line)
        if m:
            vals = [float(v.strip().rstrip("%")) for v in m.group(3).split(",")]
            px[(int(m.group(1)), int(m.group(2)))] = tuple(int(round(v)) for v in vals[:3])
    return [px.get((x, y)) for y in range(h) for x in range(w)]


def main(folder):
    files = sorted(glob.glob(os.path.join(folder, "*.bmp")))
    if not files:
        print("no BMP files in", folder)
        return 1
    bad = 0
    for path in files:
        w, h, bits = (int(v) for v in os.path.basename(path)[:-4].split("_"))
        raw = open(path[:-4] + ".raw", "rb").read()
        want = expected(raw, w, h, bits)
        pil = list(Image.open(path).convert("RGB").getdata())
        im = magick(path, w, h)
        for who, got in (("Pillow", pil), ("ImageMagick", im)):
            if got != want:
                bad += 1
                first = next(i for i in range(len(want)) if got[i] != want[i])
                print("%s: %s differs at pixel %d: %s, want %s" % (os.path.basename(path), who, first,
                                                                  got[first], want[first]))
        print("%s: %d pixels checked" % (os.path.basename(path), len(want)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
