#!/usr/bin/python3
"""Host step of tests/imaging/image_info_test.cpp: writes small image files of
every format the sniffer knows, made by ImageMagick, Pillow, cjpeg and
exiftool, and a manifest of what each one is.

Run: /usr/bin/python3 tools/imaging/make_sniff_corpus.py <out dir>
Writes <out dir>/manifest.txt with lines
  "<road> <file> <type> <width> <height> <kind> <depth>"
road "main" for the image itself, "thumb" for the JPEG thumbnail of its EXIF
block; type is the file-type flag (1 BMP, 2 JPEG, 4 GIF, 8 PNG, 32 WBMP,
128 SWF, 256 SVG, 1024 TIFF, 2048 ICO); kind and depth as the generator made
them; width and height from Pillow where it reads the format. Each file's
`file --mime-type -b` must agree with its type where `file` knows the format,
else the script fails.
"""
import io
import os
import struct
import subprocess
import sys

from PIL import Image

MIME = {1: ("image/bmp", "image/x-ms-bmp"), 2: ("image/jpeg",), 4: ("image/gif",), 8: ("image/png",),
        1024: ("image/tiff",), 2048: ("image/vnd.microsoft.icon", "image/x-icon"),
        256: ("image/svg+xml",)}


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def gradient(w, h, mode="RGB"):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 37) & 255, (y * 53) & 255, ((x + y) * 11) & 255) for y in range(h) for x in range(w)])
    return im.convert(mode)


class Corpus:
    def __init__(self, out):
        self.out = out
        self.lines = []

    def path(self, name):
        return os.path.join(self.out, name)

    def add(self, name, ftype, w, h, kind, depth, road="main"):
        p = self.path(name)
        if road == "main":
            mime = subprocess.run(["file", "--mime-type", "-b", p], capture_output=True, text=True).stdout.strip()
            if ftype in MIME and mime not in MIME[ftype]:
                sys.exit("%s: file says %s, expected type %d" % (name, mime, ftype))
            try:
                with Image.open(p) as im:
                    if im.size != (w, h):
                        sys.exit("%s: Pillow size %s, generator %dx%d" % (name, im.size, w, h))
            except Exception:
                pass  # a format Pillow does not read (WBMP, SWF, SVG)
        self.lines.append("%s %s %d %d %d %d %d" % (road, name, ftype, w, h, kind, depth))


def bmp_files(c):
    for name, fmt, hdr in (("v2.bmp", "BMP2", 12), ("v3.bmp", "BMP3", 40), ("v5.bmp", "BMP", 124)):
        run("convert", "-size", "37x21", "gradient:red-blue", "-type", "TrueColor", fmt + ":" + c.path(name))
        data = open(c.path(name), "rb").read()
        if struct.unpack_from("<I", data, 14)[0] != hdr:
            sys.exit("%s: ImageMagick wrote another header size" % name)
        c.add(name, 1, 37, 21, 0, 24)
    run("convert", "-size", "9x7", "xc:gray", "-type", "Palette", "BMP3:" + c.path("pal8.bmp"))
    c.add("pal8.bmp", 1, 9, 7, 0, struct.unpack_from("<H", open(c.path("pal8.bmp"), "rb").read(), 28)[0])


def tiff_files(c):
    for name, args, depth in (("rgb_ii.tif", ["-endian", "LSB", "-depth", "8"], 8), ("rgb_mm.tif", ["-endian", "MSB", "-depth", "8"], 8),
                              ("gray_ii.tif", ["-endian", "LSB", "-colorspace", "Gray", "-depth", "8"], 8),
                              ("rgb16_mm.tif", ["-endian", "MSB", "-depth", "16"], 16)):
        run("convert", "-size", "33x17", "gradient:yellow-navy", *args, "-compress", "none", c.path(name))
        c.add(name, 1024, 33, 17, 0, depth)


def ico_wbmp_files(c):
    run("convert", "-size", "16x16", "gradient:green-white", c.path("one.ico"))
    data = open(c.path("one.ico"), "rb").read()
    c.add("one.ico", 2048, 16, 16, 0, struct.unpack_from("<H", data, 6 + 6)[0])
    run("convert", "-size", "19x13", "xc:white", "-fill", "black", "-draw", "point 3,4", c.path("mono.wbmp"))
    c.add("mono.wbmp", 32, 19, 13, 0, 1)
    run("convert", "-size", "200x130", "pattern:checkerboard", "-monochrome", c.path("wide.wbmp"))
    c.add("wide.wbmp", 32, 200, 130, 0, 1)


def jpeg_files(c):
    gradient(23, 17).save(c.path("base.jpg"), quality=80)
    c.add("base.jpg", 2, 23, 17, 4, 24)
    gradient(23, 17).save(c.path("prog.jpg"), quality=80, progressive=True)
    c.add("prog.jpg", 2, 23, 17, 5, 24)
    gradient(31, 9, "L").save(c.path("gray.jpg"))
    c.add("gray.jpg", 2, 31, 9, 4, 8)
    run("convert", "-size", "21x14", "gradient:red-cyan", "-colorspace", "CMYK", c.path("cmyk.jpg"))
    c.add("cmyk.jpg", 2, 21, 14, 4, 24)
    gradient(12, 10).save(c.path("src.ppm"))
    run("cjpeg", "-arithmetic", "-outfile", c.path("arith.jpg"), c.path("src.ppm"))
    c.add("arith.jpg", 2, 12, 10, 1, 24)
    os.remove(c.path("src.ppm"))
    # EXIF thumbnails in both byte orders (exiftool writes IFD1 and its JPEG).
    gradient(16, 12).save(c.path("thumb_src.jpg"), quality=60)
    for name, order in (("exif_ii.jpg", "II"), ("exif_mm.jpg", "MM")):
        gradient(40, 30).save(c.path(name), quality=70)
        run("exiftool", "-q", "-overwrite_original", "-ExifByteOrder=" + order, "-Make=QM",
            "-ThumbnailImage<=" + c.path("thumb_src.jpg"), c.path(name))
        c.add(name, 2, 40, 30, 4, 24)
        c.add(name, 2, 16, 12, 4, 24, road="thumb")
    os.remove(c.path("thumb_src.jpg"))


def png_gif_files(c):
    for name, mode, depth in (("g8.png", "L", 8), ("rgb.png", "RGB", 24), ("la.png", "LA", 16), ("rgba.png", "RGBA", 32)):
        gradient(13, 11, mode).save(c.path(name))
        c.add(name, 8, 13, 11, 0, depth)
    gradient(13, 11).quantize(16).save(c.path("p4.png"), bits=4)
    c.add("p4.png", 8, 13, 11, 0, 4)
    run("convert", "-size", "13x11", "gradient:red-blue", "png48:" + c.path("rgb48.png"))
    c.add("rgb48.png", 8, 13, 11, 0, 48)
    run("convert", "-size", "13x11", "gradient:", "-depth", "16", "-colorspace", "Gray", c.path("g16.png"))
    c.add("g16.png", 8, 13, 11, 0, 16)
    gradient(14, 9).quantize(8).save(c.path("one.gif"))
    data = open(c.path("one.gif"), "rb").read()
    c.add("one.gif", 4, 14, 9, 0, (data[10] & 7) + 1)
    frames = [gradient(10, 8).quantize(4), gradient(10, 8).rotate(180).quantize(4)]
    frames[0].save(c.path("anim.gif"), save_all=True, append_images=frames[1:], duration=50, loop=0)
    data = open(c.path("anim.gif"), "rb").read()
    c.add("anim.gif", 4, 10, 8, 0, (data[10] & 7) + 1)


def other_files(c):
    with open(c.path("pic.svg"), "w") as f:
        f.write('<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>\n')
    c.add("pic.svg", 256, 0, 0, 0, 0)
    with open(c.path("movie.swf"), "wb") as f:
        f.write(b"FWS\x06" + struct.pack("<I", 21) + b"\x00" * 13)
    c.add("movie.swf", 128, 0, 0, 0, 0)


def main(out):
    os.makedirs(out, exist_ok=True)
    c = Corpus(out)
    for make in (bmp_files, tiff_files, ico_wbmp_files, jpeg_files, png_gif_files, other_files):
        make(c)
    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.write("\n".join(c.lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
