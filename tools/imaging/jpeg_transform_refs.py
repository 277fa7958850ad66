#!/usr/bin/python3
"""Writes the JPEG transform component's reference files: small MCU-aligned
JPEGs in every sampling the component turns (cjpeg), and for each of the
seven transforms libjpeg-turbo's lossless jpegtran -perfect result.

usage: jpeg_transform_refs.py OUT_DIR
       jpeg_transform_refs.py --check REF_DIR OUTPUT_DIR
The check decodes the component's outputs (out_NAME_CODE.jpg) and the
references with djpeg and wants them equal byte for byte.
"""
import io
import os
import subprocess
import sys

import numpy as np
from PIL import Image

# transform code -> jpegtran arguments
TRANSFORMS = {
    1: ["-flip", "horizontal"],
    2: ["-flip", "vertical"],
    3: ["-rotate", "90"],
    4: ["-rotate", "180"],
    5: ["-rotate", "270"],
    6: ["-transpose"],
    7: ["-transverse"],
}
# name -> cjpeg arguments (48 x 32 is a multiple of every MCU size)
SOURCES = {
    "420": ["-sample", "2x2"],
    "422": ["-sample", "2x1"],
    "440": ["-sample", "1x2"],
    "444": ["-sample", "1x1"],
    "grey": ["-grayscale"],
    "420p": ["-sample", "2x2", "-progressive"],
    "420r": ["-sample", "2x2", "-restart", "2B"],
}


def picture():
    rng = np.random.default_rng(7)
    y, x = np.mgrid[0:32, 0:48]
    rgb = np.stack([x * 5, y * 7, (x * y) % 256], axis=-1).astype(np.int32)
    rgb += rng.integers(-40, 40, size=rgb.shape)
    return Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB")


def djpeg(path):
    return subprocess.run(["djpeg", "-dct", "int", path], check=True, capture_output=True).stdout


def check(refs, outs):
    compared = 0
    for name in SOURCES:
        for code in range(8):
            ours = os.path.join(outs, "out_%s_%d.jpg" % (name, code))
            if code == 0:
                theirs = os.path.join(refs, "src_%s.jpg" % name)
            else:
                theirs = os.path.join(refs, "ref_%s_%d.jpg" % (name, code))
            if djpeg(ours) != djpeg(theirs):
                print("differs:", ours, theirs)
                return 1
            compared += 1
    print("djpeg equal for", compared, "pictures")
    # The EXIF of the first picture turned by 90: dimensions by exiftool, the
    # thumbnail it extracts turned to 12 x 16.
    turned = os.path.join(outs, "exif_out_0.jpg")
    tags = subprocess.run(["exiftool", "-s3", "-ExifImageWidth", "-ExifImageHeight", turned], check=True,
                          capture_output=True, text=True).stdout.split()
    thumb = subprocess.run(["exiftool", "-b", "-ThumbnailImage", turned], check=True, capture_output=True).stdout
    size = Image.open(io.BytesIO(thumb)).size if thumb else None
    if tags != ["32", "48"] or size != (12, 16):
        print("EXIF of the turned picture:", tags, size)
        return 1
    return 0


def main():
    if sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ppm = os.path.join(out, "source.ppm")
    picture().save(ppm)
    for name, args in SOURCES.items():
        src = os.path.join(out, "src_%s.jpg" % name)
        subprocess.run(["cjpeg", "-quality", "75"] + args + ["-outfile", src, ppm], check=True)
        for code, targs in TRANSFORMS.items():
            ref = os.path.join(out, "ref_%s_%d.jpg" % (name, code))
            subprocess.run(["jpegtran", "-perfect"] + targs + ["-outfile", ref, src], check=True)
    # EXIF with a 16 x 12 thumbnail, and EXIF without one, on the 4:2:0 picture.
    thumb = os.path.join(out, "thumb.jpg")
    picture().resize((16, 12)).save(thumb, quality=80)
    for name, extra in (("exif_thumb.jpg", ["-ThumbnailImage<=" + thumb]), ("exif_plain.jpg", [])):
        path = os.path.join(out, name)
        with open(os.path.join(out, "src_420.jpg"), "rb") as f, open(path, "wb") as g:
            g.write(f.read())
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=QM", "-ExifImageWidth=48",
                        "-ExifImageHeight=32"] + extra + [path], check=True)


if __name__ == "__main__":
    main()
