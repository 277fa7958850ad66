#!/usr/bin/python3
"""Writes the JPEG transform component's reference files: small MCU-aligned
JPEGs in every sampling the component turns (cjpeg), and for each of the
seven transforms libjpeg-turbo's lossless jpegtran -perfect result. For the
turns that re-encode, pictures off the MCU grid (42 x 26) and numpy's turn
of their djpeg decode (uref_NAME_CODE.ppm).

usage: jpeg_transform_refs.py OUT_DIR
       jpeg_transform_refs.py --check REF_DIR OUTPUT_DIR
The check decodes the component's outputs (out_NAME_CODE.jpg) and the
references with djpeg and wants them equal byte for byte; the re-encoded
turns (uout_NAME_CODE.jpg) must pass djpeg -strict and come within 35 dB of
numpy's turn.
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


# name -> cjpeg arguments of the pictures off the MCU grid: the same
UNALIGNED = SOURCES
# transform code -> numpy turn of an (rows, columns, channels) array
TURNS = {
    0: lambda a: a,
    1: lambda a: a[:, ::-1],
    2: lambda a: a[::-1],
    3: lambda a: np.rot90(a, -1),
    4: lambda a: a[::-1, ::-1],
    5: lambda a: np.rot90(a, 1),
    6: lambda a: a.transpose(1, 0, 2),
    7: lambda a: a[::-1, ::-1].transpose(1, 0, 2),
}


def smooth_picture():
    rng = np.random.default_rng(11)
    y, x = np.mgrid[0:26, 0:42]
    rgb = np.stack([x * 6, y * 9, 128 + 60 * np.sin(x / 5.0 + y / 7.0)], axis=-1)
    rgb += rng.normal(0, 3, size=rgb.shape)
    return Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB")


def decoded(path, strict=False):
    ppm = subprocess.run(["djpeg"] + (["-strict"] if strict else []) + ["-dct", "int", "-pnm", path], check=True,
                         capture_output=True).stdout
    a = np.asarray(Image.open(io.BytesIO(ppm)))
    return a if a.ndim == 3 else a[:, :, None]


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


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
    worst = 99.0
    for name in UNALIGNED:
        for code in range(8):
            ours = decoded(os.path.join(outs, "uout_%s_%d.jpg" % (name, code)), strict=True)
            ref = np.asarray(Image.open(os.path.join(refs, "uref_%s_%d.ppm" % (name, code))))
            ref = ref if ref.ndim == 3 else ref[:, :, None]
            if ours.shape != ref.shape or psnr(ours, ref) < 35:
                print("re-encoded turn differs:", name, code, ours.shape, ref.shape)
                return 1
            worst = min(worst, psnr(ours, ref))
    print("re-encoded turns pass djpeg -strict, lowest PSNR %.1f dB" % worst)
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
    uppm = os.path.join(out, "usource.ppm")
    smooth_picture().save(uppm)
    for name, args in UNALIGNED.items():
        src = os.path.join(out, "usrc_%s.jpg" % name)
        subprocess.run(["cjpeg", "-quality", "95"] + args + ["-outfile", src, uppm], check=True)
        a = decoded(src)
        for code, turn in TURNS.items():
            t = np.ascontiguousarray(turn(a))
            img = Image.fromarray(t[:, :, 0] if t.shape[2] == 1 else t)
            img.save(os.path.join(out, "uref_%s_%d.ppm" % (name, code)))
    # An R,G,B-coded picture off the grid, which the re-encoding road refuses.
    subprocess.run(["cjpeg", "-rgb", "-outfile", os.path.join(out, "usrc_rgb.jpg"), uppm], check=True)
    # The unaligned 4:2:0 picture with EXIF and a thumbnail.
    path = os.path.join(out, "uexif_thumb.jpg")
    with open(os.path.join(out, "usrc_420.jpg"), "rb") as f, open(path, "wb") as g:
        g.write(f.read())
    thumb = os.path.join(out, "thumb.jpg")
    picture().resize((16, 12)).save(thumb, quality=80)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=QM", "-ExifImageWidth=42",
                    "-ExifImageHeight=26", "-ThumbnailImage<=" + thumb, path], check=True)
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
