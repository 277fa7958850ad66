#!/usr/bin/python3
"""Makes the PNG and GIF fixtures of the codec tests and their references.

PNG: every colour type and valid bit depth, plain and Adam7, written by PIL
where it can and by ImageMagick otherwise (`-define png:color-type`,
`png:bit-depth`, `-interlace PNG`), each checked with `pngcheck` and its IHDR;
plus tRNS, pHYs (units 0 and 1) and sRGB files. Each PNG gets the array PIL
reads from it (`<name>.ref`: a "w h channels" line and the bytes; 16-bit
samples by their high byte, sub-byte grey as PIL scales it) and, with a
palette, `<name>.pal` (entry count line, then R, G, B, A per entry).

GIF: PIL and ImageMagick animations (local tables, interlace, transparency,
disposal, frames smaller than the screen), a gifbuild file, and files this
script assembles itself: comment, plain-text, large application and unknown
extensions, a code table that fills without a clear code (its indices go to
`<name>.idx`), and a frame wider than the screen. `gif/manifest.txt` holds
each file's frame count and loop count as PIL reads them (-1: no loop) and
whether the looping block is the first block after the header.

Usage: make_png_gif_fixtures.py [output folder] (default tests/codecs/fixtures,
and then a few of them also seed fuzz/corpus/png_decode_fuzz and gif_decode_fuzz)
"""
import os
import struct
import subprocess
import sys
import zlib

import numpy as np
from PIL import Image, PngImagePlugin

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests", "codecs", "fixtures")
rng = np.random.default_rng(20261227)
W, H = 13, 7


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def ihdr(path):
    with open(path, "rb") as f:
        head = f.read(29)
    return head[24], head[25], head[28]  # depth, colour type, interlace


def write_ref(path, image):
    mode = image.mode
    if mode == "1":
        a = np.array(image.convert("L"))
    elif mode in ("I;16", "I;16B", "I"):
        a = (np.array(image).astype(np.uint32) >> 8).astype(np.uint8)
    else:
        a = np.array(image)
    if a.ndim == 2:
        a = a[:, :, None]
    h, w, c = a.shape
    with open(path + ".ref", "wb") as f:
        f.write(b"%d %d %d\n" % (w, h, c))
        f.write(a.astype(np.uint8).tobytes())
    if mode == "P":
        pal = image.getpalette() or []
        n = len(pal) // 3
        trns = image.info.get("transparency", b"")
        if isinstance(trns, int):
            trns = bytes([255] * trns + [0])
        with open(path + ".pal", "wb") as f:
            f.write(b"%d\n" % n)
            for i in range(n):
                alpha = trns[i] if i < len(trns) else 255
                f.write(bytes(pal[3 * i:3 * i + 3] + [alpha]))


def pnm_source(path, samples, maxval, channels):
    """A PAM file ImageMagick reads exactly (16-bit samples big-endian)."""
    tupl = {1: "GRAYSCALE", 2: "GRAYSCALE_ALPHA", 3: "RGB", 4: "RGB_ALPHA"}[channels]
    dtype = ">u2" if maxval > 255 else "u1"
    with open(path, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n"
                % (W, H, channels, maxval, tupl.encode()))
        f.write(samples.astype(dtype).tobytes())


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def insert_chunk(path, kind, data):
    """Puts a chunk right after IHDR (PIL drops a pHYs handed to it)."""
    with open(path, "rb") as f:
        png = f.read()
    with open(path, "wb") as f:
        f.write(png[:33] + chunk(kind, data) + png[33:])


def write_adam7(path, ctype, depth, samples, palette=None):
    """An Adam7 PNG of the given samples (H x W x channels), for the cases
    where ImageMagick picks another colour type or depth."""
    passes = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2))
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        sub = samples[y0::dy, x0::dx]
        if sub.size == 0:
            continue
        for row in sub:
            flat = row.reshape(-1)
            if depth == 16:
                data = flat.astype(">u2").tobytes()
            elif depth == 8:
                data = flat.astype(np.uint8).tobytes()
            else:
                per = 8 // depth
                padded = np.concatenate([flat, np.zeros((-len(flat)) % per, dtype=flat.dtype)])
                data = bytes(int(sum(int(v) << (8 - depth * (k + 1)) for k, v in enumerate(g)))
                             for g in padded.reshape(-1, per))
            raw += b"\x00" + data
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, ctype, 0, 0, 1))
    if palette is not None:
        png += chunk(b"PLTE", bytes(palette))
    png += chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def make_png(folder, ctype, depth, interlace):
    name = "ct%d_d%d%s" % (ctype, depth, "_i" if interlace else "")
    path = os.path.join(folder, name + ".png")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    if ctype == 3:
        n = 1 << depth
        idx = rng.integers(0, n, (H, W), dtype=np.uint8)
        im = Image.fromarray(idx, "P")
        im.putpalette(list(rng.integers(0, 256, 3 * n, dtype=np.uint8)))
        src = path + ".src.png"
        im.save(src if interlace else path, bits=depth)
        if interlace:
            run("convert", src, "-interlace", "PNG", "-define", "png:color-type=3",
                "-define", "png:bit-depth=%d" % depth, "-define", "png:exclude-chunks=date,time",
                path)
            os.remove(src)
            if ihdr(path) != (depth, ctype, 1):
                write_adam7(path, ctype, depth, idx[:, :, None], im.getpalette()[:3 * n])
    else:
        maxval = (1 << depth) - 1
        samples = rng.integers(0, maxval + 1, (H, W, channels))
        if depth == 16:
            samples[0, 0] = [0x1234] * channels  # high and low bytes differ
        pam = path + ".pam"
        if depth < 8:
            pnm_source(pam, samples * (255 // maxval), 255, channels)
        else:
            pnm_source(pam, samples, maxval, channels)
        args = ["convert", pam, "-strip"]
        if interlace:
            args += ["-interlace", "PNG"]
        args += ["-define", "png:color-type=%d" % ctype, "-define", "png:bit-depth=%d" % depth,
                 path]
        run(*args)
        os.remove(pam)
        if interlace and ihdr(path) != (depth, ctype, 1):
            write_adam7(path, ctype, depth, samples)
    got = ihdr(path)
    assert got == (depth, ctype, 1 if interlace else 0), (path, got)
    run("pngcheck", "-q", path)
    write_ref(os.path.join(folder, name), Image.open(path))
    return name, ctype, depth, interlace


def make_png_extras(folder):
    names = []
    # Palette with a 2-entry tRNS and a pHYs in metres.
    idx = rng.integers(0, 16, (H, W), dtype=np.uint8)
    im = Image.fromarray(idx, "P")
    im.putpalette(list(rng.integers(0, 256, 48, dtype=np.uint8)))
    im.save(os.path.join(folder, "trns_pal.png"), bits=4, transparency=bytes([0, 128]))
    insert_chunk(os.path.join(folder, "trns_pal.png"), b"pHYs", struct.pack(">IIB", 3780, 2835, 1))
    names.append(("trns_pal", 3, 4, 0))
    # RGB with a pHYs of unknown unit and an sRGB chunk.
    rgb = rng.integers(0, 256, (H, W, 3), dtype=np.uint8)
    info = PngImagePlugin.PngInfo()
    info.add(b"sRGB", b"\x00")
    Image.fromarray(rgb, "RGB").save(os.path.join(folder, "phys0_srgb.png"), pnginfo=info)
    insert_chunk(os.path.join(folder, "phys0_srgb.png"), b"pHYs", struct.pack(">IIB", 3, 2, 0))
    names.append(("phys0_srgb", 2, 8, 0))
    # Grey with a tRNS colour key.
    grey = rng.integers(0, 256, (H, W), dtype=np.uint8)
    Image.fromarray(grey, "L").save(os.path.join(folder, "trns_grey.png"), transparency=7)
    names.append(("trns_grey", 0, 8, 0))
    # A larger RGB file for the truncation tests (more than 4 KB of data).
    big = rng.integers(0, 256, (48, 64, 3), dtype=np.uint8)
    Image.fromarray(big, "RGB").save(os.path.join(folder, "large_rgb.png"), compress_level=1)
    names.append(("large_rgb", 2, 8, 0))
    for n, *_ in names:
        p = os.path.join(folder, n + ".png")
        run("pngcheck", "-q", p)
        write_ref(os.path.join(folder, n), Image.open(p))
    return names


# ---- GIF assembled by hand -------------------------------------------------

def lzw_encode(indices, min_size, clear_when_full=True):
    """GIF LZW; without clear_when_full the table fills to 4096 and stays."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, nbits = bytearray(), 0, 0

    def emit(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_size + 1

    table, nxt, size = reset()
    emit(clear, size)
    cur = (indices[0],)
    for p in indices[1:]:
        s = cur + (p,)
        if s in table:
            cur = s
            continue
        emit(table[cur], size)
        if nxt < 4096:
            table[s] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        elif clear_when_full:
            emit(clear, size)
            table, nxt, size = reset()
        cur = (p,)
    emit(table[cur], size)
    emit(end, size)
    assert clear_when_full or nxt == 4096, "the table did not fill"
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\x00")


def gif_file(sw, sh, palette, frames, before_first=b"", between=b""):
    """frames: (left, top, w, h, indices, extra blocks before it, clear_when_full)."""
    bits = max(1, (len(palette) // 3 - 1).bit_length())
    pal = bytes(palette) + bytes(3 * (1 << bits) - len(palette))
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0x80 | (bits - 1), 0, 0) + pal)
    out += before_first
    for i, (l, t, w, h, idx, extra, clear_full) in enumerate(frames):
        if i:
            out += between
        out += extra
        out += b"\x2c" + struct.pack("<HHHHB", l, t, w, h, 0)
        m = max(2, bits)
        out += bytes([m]) + sub_blocks(lzw_encode(list(idx), m, clear_full))
    out += b"\x3b"
    return bytes(out)


def write_idx(path, frames):
    with open(path, "w") as f:
        for (_l, _t, w, h, idx, _e, _c) in frames:
            f.write("%d %d\n" % (w, h))
            f.write(" ".join(str(v) for v in idx) + "\n")


def make_gifs(folder):
    made = []
    pal = list(rng.integers(0, 256, 3 * 16, dtype=np.uint8))
    def frame(w, h, l=0, t=0, extra=b"", clear_full=True, n=16):
        return (l, t, w, h, rng.integers(0, n, w * h), extra, clear_full)
    gce = lambda delay, trans, idx: b"\x21\xf9\x04" + bytes([trans]) + struct.pack("<H", delay) + bytes([idx, 0])
    comment = b"\x21\xfe" + sub_blocks(b"made for the walker tests " * 30)
    plain = b"\x21\x01" + sub_blocks(struct.pack("<HHHHBBBB", 0, 0, 8, 8, 8, 8, 1, 0) + b"hello")
    xmp = b"\x21\xff\x0bXMP DataXMP" + sub_blocks(bytes(rng.integers(0, 256, 9000, dtype=np.uint8)))
    unknown = b"\x21\x77" + sub_blocks(b"\x21\x2c\x3b" * 40)
    netscape = b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x05\x00\x00"
    scripted = {
        "ext_comment": (20, 10, [frame(20, 10), frame(20, 10, extra=gce(7, 1, 3))], netscape, comment),
        "ext_plaintext": (20, 10, [frame(20, 10), frame(20, 10)], b"", plain),
        "ext_xmp": (24, 12, [frame(24, 12), frame(24, 12), frame(24, 12)], xmp, xmp),
        "ext_unknown": (20, 10, [frame(20, 10), frame(10, 5, 3, 2)], unknown, unknown),
        "comment_first": (20, 10, [frame(20, 10)], comment + netscape, b""),
        # 8-bit indices over few values: the table fills and no clear comes.
        "deferred_clear": (160, 120, [frame(160, 120, clear_full=False, n=16)], b"", b""),
        "wider_than_screen": (16, 8, [frame(30, 6, 4, 1), frame(8, 12, 2, 0)], b"", b""),
    }
    for name, (sw, sh, frames, first, between) in scripted.items():
        with open(os.path.join(folder, name + ".gif"), "wb") as f:
            f.write(gif_file(sw, sh, pal, frames, first, between))
        made.append(name)
    write_idx(os.path.join(folder, "deferred_clear.idx"), scripted["deferred_clear"][2])
    write_idx(os.path.join(folder, "wider_than_screen.idx"), scripted["wider_than_screen"][2])

    # PIL animation: local tables, transparency, disposal, smaller frames.
    frames = []
    for k in range(4):
        a = rng.integers(0, 200, (24, 32), dtype=np.uint8)
        im = Image.fromarray(a, "P")
        im.putpalette(list(rng.integers(0, 256, 768, dtype=np.uint8)))
        frames.append(im)
    frames[0].save(os.path.join(folder, "pil_anim.gif"), save_all=True, append_images=frames[1:],
                   duration=[50, 70, 90, 110], loop=2, disposal=[0, 1, 2, 3], transparency=5,
                   optimize=False)
    made.append("pil_anim")
    # ImageMagick: interlaced, frames smaller than the screen, transparency.
    src = os.path.join(folder, "im_src")
    for k in range(3):
        a = rng.integers(0, 255, (18 - 4 * k, 25 - 5 * k, 3), dtype=np.uint8)
        Image.fromarray(a, "RGB").save("%s%d.png" % (src, k))
    run("convert", "-delay", "20", "-dispose", "Background", "-loop", "0",
        "-page", "40x30+0+0", src + "0.png", "-page", "+5+6", src + "1.png",
        "-page", "+12+9", src + "2.png", "-interlace", "GIF", "-transparent", "black",
        os.path.join(folder, "im_anim.gif"))
    for k in range(3):
        os.remove("%s%d.png" % (src, k))
    made.append("im_anim")
    # gifbuild from its text form.
    text = ["screen width 6", "screen height 4", "screen colors 4", "screen background 0",
            "screen map", "\trgb 000 000 000 is a", "\trgb 255 000 000 is b",
            "\trgb 000 255 000 is c", "\trgb 000 000 255 is d", "end", "",
            "image", "image left 0", "image top 0", "image interlaced", "image bits 6 by 4",
            "\tabcdab", "\tbcdabc", "\tcdabcd", "\tdabcda",
            "comment", "built by gifbuild", "end"]
    txt = os.path.join(folder, "gifbuild.txt")
    with open(txt, "w") as f:
        f.write("\n".join(text) + "\n")
    with open(os.path.join(folder, "gifbuild.gif"), "wb") as f:
        subprocess.run(["gifbuild", txt], check=True, stdout=f)
    os.remove(txt)
    made.append("gifbuild")
    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        for name in made:
            path = os.path.join(folder, name + ".gif")
            im = Image.open(path)
            with open(path, "rb") as g:
                data = g.read()
            table = 3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0
            first = data[13 + table:13 + table + 14] == b"\x21\xff\x0bNETSCAPE2.0"
            f.write("%s %d %d %d\n" % (name, getattr(im, "n_frames", 1), im.info.get("loop", -1),
                                       int(first)))


def write_fuzz_seeds(png_dir, gif_dir):
    """A few small fixtures seed the decoder fuzz targets (fuzz/corpus/)."""
    import shutil
    seeds = {"png_decode_fuzz": (png_dir, ["ct0_d2_i", "ct3_d4", "ct4_d16_i", "ct6_d8",
                                           "trns_pal", "phys0_srgb"], ".png"),
             "gif_decode_fuzz": (gif_dir, ["ext_comment", "gifbuild", "wider_than_screen",
                                           "pil_anim", "ext_unknown"], ".gif")}
    for target, (folder, names, ext) in seeds.items():
        out = os.path.join(ROOT, "fuzz", "corpus", target)
        os.makedirs(out, exist_ok=True)
        for n in names:
            shutil.copy(os.path.join(folder, n + ext), os.path.join(out, n + ext))


def main():
    png_dir, gif_dir = os.path.join(OUT, "png"), os.path.join(OUT, "gif")
    os.makedirs(png_dir, exist_ok=True)
    os.makedirs(gif_dir, exist_ok=True)
    entries = []
    for ctype, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)),
                          (6, (8, 16))):
        for depth in depths:
            for interlace in (0, 1):
                entries.append(make_png(png_dir, ctype, depth, interlace))
    entries += make_png_extras(png_dir)
    with open(os.path.join(png_dir, "manifest.txt"), "w") as f:
        for name, ctype, depth, interlace in entries:
            f.write("%s %d %d %d\n" % (name, ctype, depth, interlace))
    make_gifs(gif_dir)
    if len(sys.argv) == 1:
        write_fuzz_seeds(png_dir, gif_dir)


if __name__ == "__main__":
    main()
