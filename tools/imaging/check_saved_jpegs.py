#!/usr/bin/python3
"""Checks the JPEG files the image save test wrote: djpeg -strict decodes
each one without a warning, Pillow reports 4:2:0 sampling for colour files,
and the quantisation tables are the standard luminance and chrominance
tables scaled for quality 90."""
import glob
import os
import subprocess
import sys

from PIL import Image, JpegImagePlugin

LUMA = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
        14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
        18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
          24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48,
          41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22,
          15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]


def scaled(table, quality):
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    return [min(255, max(1, (v * scale + 50) // 100)) for v in table]


def matches(got, want):
    got = list(got)
    return got == want or got == [want[z] for z in ZIGZAG]


def main(folder):
    files = sorted(glob.glob(os.path.join(folder, "*.jpg")))
    if not files:
        print("no saved JPEG files in", folder)
        return 1
    bad = 0
    for path in files:
        run = subprocess.run(["djpeg", "-strict", "-outfile", os.devnull, path], capture_output=True)
        if run.returncode != 0 or run.stderr:
            print(path, "djpeg -strict:", run.stderr.decode(errors="replace").strip())
            bad += 1
        im = Image.open(path)
        tables = im.quantization
        if not matches(tables[0], scaled(LUMA, 90)):
            print(path, "luminance table is not the quality-90 table")
            bad += 1
        if im.mode != "L":
            if JpegImagePlugin.get_sampling(im) != 2:
                print(path, "sampling is not 4:2:0")
                bad += 1
            if not matches(tables[1], scaled(CHROMA, 90)):
                print(path, "chrominance table is not the quality-90 table")
                bad += 1
    print(len(files), "files checked,", bad, "problems")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
