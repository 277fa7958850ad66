#!/usr/bin/python3
"""Checks the transparent GIF loads the image load test wrote against Pillow.

Usage: /usr/bin/python3 tools/imaging/trans_composite_check.py DIR

DIR holds, per case NAME, NAME.gif (the GIF loaded), NAME.bg (the bitmap's
R,G,B bytes before the load) and NAME.out (its R,G,B bytes after
MdBitmapLoadWithTransColor). Each result must equal Image.alpha_composite of
Pillow's RGBA reading of the GIF over the background, byte for byte.
"""
import glob
import os
import sys

from PIL import Image


def main():
    names = sorted(glob.glob(os.path.join(sys.argv[1], "*.gif")))
    if not names:
        raise SystemExit("no files in " + sys.argv[1])
    for gif in names:
        base = gif[:-4]
        frame = Image.open(gif)
        w, h = frame.size
        bg = Image.frombytes("RGB", (w, h), open(base + ".bg", "rb").read()).convert("RGBA")
        want = Image.alpha_composite(bg, frame.convert("RGBA")).convert("RGB").tobytes()
        got = open(base + ".out", "rb").read()
        wrong = sum(1 for i in range(0, len(want), 3) if want[i:i + 3] != got[i:i + 3])
        if wrong:
            raise SystemExit("%s: %d pixels differ from alpha_composite" % (os.path.basename(gif), wrong))
        print("%s: equal to alpha_composite" % os.path.basename(gif))


if __name__ == "__main__":
    main()
