#!/usr/bin/python3
"""Writes the reference files of the cropped, thumbnail and fitted loads and
of the JPEG crop, and checks the crop test's outputs afterwards.

usage: file_crop_refs.py OUT_DIR
       file_crop_refs.py --check REF_DIR OUTPUT_DIR

OUT_DIR receives:
  photo_{420,422,444,grey}.jpg   a 200 x 150 picture by cjpeg -quality 95
  crop_NAME.rgb                  djpeg -crop (at -scale when the case is
                                 scaled) of the case's rectangle, cut back to
                                 the requested rectangle (djpeg widens it to
                                 the iMCU boundary), R,G,B rows
  pic.png, pic.gif               a 100 x 80 PNG and a 100 x 100 GIF
  pic_png_crop.rgb, pic_gif_crop.rgb, pic_png_small.rgb
                                 Pillow's crop (and bilinear resize)
  thumb_photo.jpg                a 400 x 300 photo; exiftool put a 160 x 120
                                 thumbnail in (the photo's colours inverted,
                                 so that a load shows which one it decoded)
  thumb_extracted.rgb            djpeg of exiftool -b -ThumbnailImage
  thumb_size.txt                 identify's width and height of those bytes
  bad_thumb_photo.jpg            the photo with a thumbnail of headers and no
                                 scan (its size reads, its decode fails)
  exif_plain_photo.jpg, plain_photo.jpg
                                 EXIF without thumbnail; no EXIF at all
  portrait.jpg                   150 x 200
  fit_NAME.rgb                   Pillow's ImageOps.contain / fit of the photo,
                                 the portrait or the thumbnail
  trans.gif, trans.rgba          a 60 x 40 GIF with a transparent index and
                                 Pillow's R,G,B,A of it
The check wants every JPEG the crop test wrote to pass djpeg -strict and the
PNG crop read by Pillow at PSNR >= 35 dB against its reference (both cut to
5-6-5, the rows it was written from).
"""
import io
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageOps

# name -> (source sampling, reference W, H, rectangle l, t, r, b, djpeg scale)
CROPS = {
    "c420": ("420", 200, 150, (10, 21, 130, 138), None),
    "c420even": ("420", 200, 150, (10, 22, 130, 139), None),
    "c422": ("422", 200, 150, (8, 16, 168, 150), None),
    "c444": ("444", 200, 150, (6, 3, 86, 124), None),
    "cgrey": ("grey", 200, 150, (20, 7, 100, 140), None),
    "cgreyall": ("grey", 200, 150, (0, 0, 200, 150), None),
    "c420png": ("420", 200, 150, (30, 40, 170, 130), None),
    "c420half": ("420", 100, 75, (10, 10, 90, 60), "1/2"),
}
SAMPLING = {"420": ["-sample", "2x2"], "422": ["-sample", "2x1"], "444": ["-sample", "1x1"],
            "grey": ["-grayscale"]}


def picture(w, h, seed):
    """Smooth colour waves (chroma upsampling and resampling filters differ
    little on them) with a faint grain."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    r = 128 + 90 * np.sin(x / 23.0) * np.cos(y / 31.0)
    g = 40 + 180 * x / w
    b = 60 + 150 * (y / h) + 30 * np.sin((x + y) / 19.0)
    rgb = np.stack([r, g, b], axis=-1) + rng.normal(0, 0.5, size=(h, w, 3))
    return Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB")


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw).stdout


def ppm_array(data):
    return np.asarray(Image.open(io.BytesIO(data)).convert("RGB"))


def write_rgb(path, image):
    arr = np.asarray(image.convert("RGB"), dtype=np.uint8)
    with open(path, "wb") as f:
        f.write(arr.tobytes())


def djpeg_crop(src, rect, scale):
    """The rectangle of djpeg -crop, cut back from the iMCU-widened output."""
    l, t, r, b = rect
    args = ["djpeg", "-dct", "int"] + (["-scale", scale] if scale else [])
    cropped = ppm_array(run(args + ["-crop", "%dx%d+%d+%d" % (r - l, b - t, l, t), src]))
    # The output starts at the iMCU column at or before l.
    x0 = l - (cropped.shape[1] - (r - l))
    if cropped.shape[0] != b - t or x0 < 0:
        raise SystemExit("djpeg -crop gave %s for %s" % (cropped.shape, rect))
    return cropped[:, l - x0 : r - x0]


def exiftool(path, *args):
    run(["exiftool", "-q", "-overwrite_original"] + list(args) + [path])


def make(out):
    os.makedirs(out, exist_ok=True)
    ppm = os.path.join(out, "photo.ppm")
    picture(200, 150, 3).save(ppm)
    for name, args in SAMPLING.items():
        run(["cjpeg", "-quality", "95"] + args + ["-outfile", os.path.join(out, "photo_%s.jpg" % name), ppm])
    for name, (sampling, _w, _h, rect, scale) in CROPS.items():
        arr = djpeg_crop(os.path.join(out, "photo_%s.jpg" % sampling), rect, scale)
        with open(os.path.join(out, "crop_%s.rgb" % name), "wb") as f:
            f.write(np.ascontiguousarray(arr).tobytes())

    # PNG and GIF for the cropped loads, Pillow's crops and resizes.
    png = picture(100, 80, 5)
    png.save(os.path.join(out, "pic.png"))
    write_rgb(os.path.join(out, "pic_png_crop.rgb"), png.crop((10, 10, 50, 40)))
    write_rgb(os.path.join(out, "pic_png_small.rgb"), png.crop((10, 10, 50, 40)).resize((20, 15), Image.BILINEAR))
    write_rgb(os.path.join(out, "pic_png_whole.rgb"), png)
    write_rgb(os.path.join(out, "fit_png_fit_60.rgb"), ImageOps.fit(png, (60, 60), Image.BILINEAR))
    gif = picture(100, 100, 6).quantize(64, dither=Image.Dither.NONE)
    gif.save(os.path.join(out, "pic.gif"))
    gif = Image.open(os.path.join(out, "pic.gif")).convert("RGB")
    write_rgb(os.path.join(out, "pic_gif_crop.rgb"), gif.crop((10, 10, 20, 20)))

    # The photo with its (inverted) thumbnail put in by exiftool, and the
    # thumbnail's bytes as exiftool gives them back.
    photo = picture(400, 300, 9)
    photo_ppm = os.path.join(out, "photo400.ppm")
    photo.save(photo_ppm)
    plain = os.path.join(out, "plain_photo.jpg")
    run(["cjpeg", "-quality", "92", "-outfile", plain, photo_ppm])
    thumb = os.path.join(out, "thumb_in.jpg")
    ImageOps.invert(photo).resize((160, 120), Image.BILINEAR).save(thumb, quality=92)
    with open(plain, "rb") as f:
        plain_bytes = f.read()
    for name, extra in (("thumb_photo.jpg", ["-ThumbnailImage<=" + thumb]), ("exif_plain_photo.jpg", [])):
        path = os.path.join(out, name)
        with open(path, "wb") as g:
            g.write(plain_bytes)
        exiftool(path, "-Make=QM", *extra)
    extracted = run(["exiftool", "-b", "-ThumbnailImage", os.path.join(out, "thumb_photo.jpg")])
    extracted_path = os.path.join(out, "thumb_extracted.jpg")
    with open(extracted_path, "wb") as f:
        f.write(extracted)
    thumb_rgb = ppm_array(run(["djpeg", "-dct", "int", extracted_path]))
    with open(os.path.join(out, "thumb_extracted.rgb"), "wb") as f:
        f.write(thumb_rgb.tobytes())
    size = run(["identify", "-format", "%w %h", extracted_path], text=True)
    with open(os.path.join(out, "thumb_size.txt"), "w") as f:
        f.write(size.strip() + "\n")
    # A thumbnail without scan: its header reads 160 x 120 and the decoder
    # opens it, but its rows fail (after a load has allocated its bitmap).
    bad = extracted[: extracted.find(b"\xff\xda")] + b"\xff\xd9"
    bad_thumb = os.path.join(out, "bad_thumb.jpg")
    with open(bad_thumb, "wb") as f:
        f.write(bad)
    path = os.path.join(out, "bad_thumb_photo.jpg")
    with open(path, "wb") as g:
        g.write(plain_bytes)
    exiftool(path, "-ThumbnailImage<=" + bad_thumb)

    # Fitted and filled pictures by Pillow, from djpeg's decodes.
    photo_dec = Image.fromarray(ppm_array(run(["djpeg", "-dct", "int", plain])))
    thumb_dec = Image.fromarray(thumb_rgb)
    portrait_ppm = os.path.join(out, "portrait.ppm")
    picture(150, 200, 11).save(portrait_ppm)
    portrait = os.path.join(out, "portrait.jpg")
    run(["cjpeg", "-quality", "92", "-outfile", portrait, portrait_ppm])
    portrait_dec = Image.fromarray(ppm_array(run(["djpeg", "-dct", "int", portrait])))
    bl = Image.BILINEAR
    fits = {
        "photo_contain_200": ImageOps.contain(photo_dec, (200, 200), bl),
        "photo_fit_200": ImageOps.fit(photo_dec, (200, 200), bl),
        "photo_contain_100x75": photo_dec.resize((100, 75), bl),
        "thumb_contain_100x75": thumb_dec.resize((100, 75), bl),
        "thumb_contain_320": ImageOps.contain(thumb_dec, (320, 320), bl),
        "thumb_contain_80": ImageOps.contain(thumb_dec, (80, 80), bl),
        "thumb_fit_80": ImageOps.fit(thumb_dec, (80, 80), bl),
        "thumb_whole": thumb_dec,
        "portrait_contain_100": ImageOps.contain(portrait_dec, (100, 100), bl),
        "portrait_fit_100": ImageOps.fit(portrait_dec, (100, 100), bl),
        "portrait_whole": portrait_dec,
    }
    for name, image in fits.items():
        write_rgb(os.path.join(out, "fit_%s.rgb" % name), image)

    # A GIF whose index 0 is transparent over a band of its rows and columns.
    idx = np.asarray(picture(60, 40, 13).quantize(32, dither=Image.Dither.NONE)).copy()
    idx[idx == 0] = 1
    idx[10:20, :] = 0
    idx[:, 45:50] = 0
    gif = Image.fromarray(idx.astype(np.uint8), "P")
    gif.putpalette(picture(60, 40, 13).quantize(32, dither=Image.Dither.NONE).getpalette())
    gif.save(os.path.join(out, "trans.gif"), transparency=0)
    rgba = np.asarray(Image.open(os.path.join(out, "trans.gif")).convert("RGBA"), dtype=np.uint8)
    with open(os.path.join(out, "trans.rgba"), "wb") as f:
        f.write(rgba.tobytes())


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def check(refs, outs):
    jpegs = sorted(f for f in os.listdir(outs) if f.endswith(".jpg"))
    if not jpegs:
        print("no JPEG crops in", outs)
        return 1
    for name in jpegs:
        r = subprocess.run(["djpeg", "-strict", os.path.join(outs, name)], capture_output=True)
        if r.returncode != 0:
            print("djpeg -strict refuses", name, r.stderr.decode(errors="replace"))
            return 1
    _s, _w, _h, (l, t, r, b), _scale = CROPS["c420png"]
    ours = np.asarray(Image.open(os.path.join(outs, "c420png.png")).convert("RGB"))
    with open(os.path.join(refs, "crop_c420png.rgb"), "rb") as f:
        ref = np.frombuffer(f.read(), np.uint8).reshape(b - t, r - l, 3)
    # Written from 5-6-5 rows: both sides cut to 5-6-5.
    mask = np.array([0xF8, 0xFC, 0xF8], np.uint8)
    ours, ref = ours & mask, ref & mask
    if ours.shape != ref.shape or psnr(ours, ref) < 35:
        print("PNG crop read by Pillow:", ours.shape, ref.shape, psnr(ours, ref) if ours.shape == ref.shape else "")
        return 1
    print("djpeg -strict passes", len(jpegs), "crops; PNG crop at %.1f dB" % psnr(ours, ref))
    return 0


def main():
    if sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    make(sys.argv[1])


if __name__ == "__main__":
    main()
