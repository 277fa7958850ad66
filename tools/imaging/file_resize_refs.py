#!/usr/bin/python3
"""Writes the sources of the JPEG resize test and checks what it wrote.

usage: file_resize_refs.py OUT_DIR
       file_resize_refs.py --check OUT_DIR
The sources (cjpeg of a smooth picture with some noise): small.jpg 200 x 150
4:2:0 (searched directly), large.jpg 400 x 300 4:2:0 (estimated on a half
size first), grey.jpg and s444.jpg 120 x 90, large_grey.jpg 480 x 440 (estimated
first), and small.png. The check wants
every resized_NAME_qQ_WxH.jpg the test wrote to pass djpeg -strict, to have
that size, and to carry the quantisation tables Pillow writes at quality Q
(4:2:0 sampling for colour).
"""
import glob
import io
import os
import re
import subprocess
import sys

import numpy as np
from PIL import Image, JpegImagePlugin


def picture(w, h, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([128 + 100 * np.sin(x / 17.0) * np.cos(y / 23.0), x * 200.0 / w, y * 200.0 / h], axis=-1)
    rgb += rng.normal(0, 12, size=rgb.shape)
    return Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB")


def cjpeg(img, path, args):
    ppm = path + ".ppm"
    img.save(ppm)
    subprocess.run(["cjpeg", "-quality", "92"] + args + ["-outfile", path, ppm], check=True)
    os.remove(ppm)


def make(out):
    os.makedirs(out, exist_ok=True)
    for old in glob.glob(os.path.join(out, "resized_*.jpg")):
        os.remove(old)
    cjpeg(picture(200, 150, 1), os.path.join(out, "small.jpg"), ["-sample", "2x2"])
    cjpeg(picture(400, 300, 2), os.path.join(out, "large.jpg"), ["-sample", "2x2"])
    cjpeg(picture(120, 90, 3).convert("L"), os.path.join(out, "grey.jpg"), ["-grayscale"])
    cjpeg(picture(120, 90, 4), os.path.join(out, "s444.jpg"), ["-sample", "1x1"])
    cjpeg(picture(480, 440, 6).convert("L"), os.path.join(out, "large_grey.jpg"), ["-grayscale"])
    picture(60, 40, 5).save(os.path.join(out, "small.png"))


def pillow_tables(quality, mode):
    buf = io.BytesIO()
    Image.new(mode, (16, 16)).save(buf, "JPEG", quality=quality)
    return Image.open(io.BytesIO(buf.getvalue())).quantization


def check(out):
    files = sorted(glob.glob(os.path.join(out, "resized_*.jpg")))
    if not files:
        print("no resized files in", out)
        return 1
    bad = 0
    for path in files:
        m = re.search(r"_q(\d+)_(\d+)x(\d+)\.jpg$", path)
        quality, size = int(m.group(1)), (int(m.group(2)), int(m.group(3)))
        run = subprocess.run(["djpeg", "-strict", "-outfile", os.devnull, path], capture_output=True)
        if run.returncode != 0 or run.stderr:
            print(path, "djpeg -strict:", run.stderr.decode(errors="replace").strip())
            bad += 1
        im = Image.open(path)
        if im.size != size:
            print(path, "size", im.size)
            bad += 1
        want = pillow_tables(quality, im.mode)
        if {k: list(v) for k, v in im.quantization.items()} != {k: list(v) for k, v in want.items()}:
            print(path, "tables are not Pillow's at quality", quality)
            bad += 1
        if im.mode != "L" and JpegImagePlugin.get_sampling(im) != 2:
            print(path, "sampling is not 4:2:0")
            bad += 1
    print(len(files), "resized files checked,", bad, "problems")
    return 1 if bad else 0


if __name__ == "__main__":
    if sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2]))
    make(sys.argv[1])
