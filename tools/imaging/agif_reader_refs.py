#!/usr/bin/python3
"""Writes the animated GIF reader's fixtures and the pictures it must draw.

Each file is assembled here (LZW from the codec fixtures' script): frames at
offsets, local tables on some frames, an interlaced frame, transparency,
disposal 0 to 3, a frame past the screen's right edge, and a file without
any colour table. <name>.ref holds "width height frames" and then, per
frame, the whole picture as B,G,R bytes after drawing that frame, worked out
here by the GIF rules as the reader applies them (disposal 2 clears to zero
bytes, 3 restores the picture before the frame, transparent indices keep
the pixel, indices paint the grey ramp without a table). Where ImageMagick's
-coalesce draws the same pictures (no disposal 2, no transparency over
cleared areas, a colour table), they are checked against it as well.

Usage: agif_reader_refs.py <output folder>
"""
import importlib.util
import os
import struct
import subprocess
import sys

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
found = importlib.util.spec_from_file_location(
    "fixtures", os.path.join(ROOT, "tools", "codecs", "make_png_gif_fixtures.py"))
fixtures = importlib.util.module_from_spec(found)
found.loader.exec_module(fixtures)
rng = np.random.default_rng(31)


def gce(disposal, delay=5, trans=None):
    flags = (disposal << 2) | (1 if trans is not None else 0)
    return b"\x21\xf9\x04" + bytes([flags]) + struct.pack("<H", delay) + bytes([trans or 0, 0])


def interlace_order(h):
    return [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, h, step)]


def table_bytes(pal):
    bits = max(1, (len(pal) // 3 - 1).bit_length())
    return bits, bytes(pal) + bytes(3 * (1 << bits) - len(pal))


def build(sw, sh, global_pal, frames):
    """frames: dicts of l, t, w, h, idx (h x w), disposal, trans, local (palette), interlace."""
    flags = 0
    gtab = b""
    if global_pal is not None:
        bits, gtab = table_bytes(global_pal)
        flags = 0x80 | (bits - 1)
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", sw, sh, flags, 0, 0) + gtab)
    for f in frames:
        out += gce(f["disposal"], trans=f.get("trans"))
        lflags, ltab, bits = 0, b"", 8
        if f.get("local") is not None:
            bits, ltab = table_bytes(f["local"])
            lflags = 0x80 | (bits - 1)
        idx = f["idx"]
        if f.get("interlace"):
            lflags |= 0x40
            idx = idx[interlace_order(f["h"])]
        out += b"\x2c" + struct.pack("<HHHHB", f["l"], f["t"], f["w"], f["h"], lflags) + ltab
        m = max(2, bits if (ltab or gtab) else 8)
        out += bytes([m]) + fixtures.sub_blocks(fixtures.lzw_encode(list(idx.ravel()), m))
    out += b"\x3b"
    return bytes(out)


def draw(sw, sh, global_pal, frames):
    """The pictures after each frame, as B,G,R (sh x sw x 3)."""
    pic = np.zeros((sh, sw, 3), np.uint8)
    saved, prev, out = None, 0, []
    for f in frames:
        if prev == 2:
            pic[:] = 0
        elif prev == 3 and saved is not None:
            pic = saved.copy()
        if f["disposal"] == 3:
            saved = pic.copy()
        pal = f.get("local") if f.get("local") is not None else global_pal
        for y in range(f["h"]):
            for x in range(f["w"]):
                px, py = f["l"] + x, f["t"] + y
                if px >= sw or py >= sh:
                    continue
                i = int(f["idx"][y, x])
                if f.get("trans") is not None and i == f["trans"]:
                    continue
                rgb = (i, i, i) if pal is None else tuple(pal[3 * i:3 * i + 3]) if 3 * i + 2 < len(pal) else (0, 0, 0)
                pic[py, px] = (rgb[2], rgb[1], rgb[0])
        prev = f["disposal"]
        out.append(pic.copy())
    return out


def coalesce(path, sw, sh, n):
    raw = subprocess.run(["convert", path, "-coalesce", "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    a = np.frombuffer(raw, np.uint8).reshape(n, sh, sw, 3)
    return [f[:, :, ::-1] for f in a]


def idx(h, w, n):
    return rng.integers(0, n, (h, w)).astype(np.uint8)


def pal(n):
    return [int(v) for v in rng.integers(0, 256, 3 * n)]


def cases():
    g = pal(16)
    return {
        # Disposal 0, 1 and 3 with offsets, local tables and interlace: as -coalesce draws them.
        "keep_restore": (24, 16, g, [
            dict(l=0, t=0, w=24, h=16, idx=idx(16, 24, 16), disposal=1),
            dict(l=3, t=2, w=10, h=9, idx=idx(9, 10, 16), disposal=3, local=pal(16), interlace=True),
            dict(l=8, t=5, w=12, h=7, idx=idx(7, 12, 16), disposal=3),
            dict(l=1, t=1, w=6, h=5, idx=idx(5, 6, 16), disposal=0, local=pal(16)),
        ], True),
        # Disposal 2 and transparency: zeros where the next frame does not paint.
        "clear_trans": (20, 12, g, [
            dict(l=0, t=0, w=20, h=12, idx=idx(12, 20, 16), disposal=2),
            dict(l=4, t=3, w=9, h=6, idx=idx(6, 9, 16), disposal=1, trans=5),
            dict(l=2, t=2, w=14, h=8, idx=idx(8, 14, 16), disposal=3, trans=0),
            dict(l=0, t=0, w=5, h=4, idx=idx(4, 5, 16), disposal=0),
        ], False),
        # A frame reaching past the right and bottom edges, then one beyond them.
        "past_edges": (16, 10, g, [
            dict(l=0, t=0, w=16, h=10, idx=idx(10, 16, 16), disposal=1),
            dict(l=11, t=6, w=9, h=7, idx=idx(7, 9, 16), disposal=1),
            dict(l=16, t=2, w=4, h=3, idx=idx(3, 4, 16), disposal=1),
            dict(l=2, t=10, w=4, h=3, idx=idx(3, 4, 16), disposal=1),
        ], False),
        # No colour table at all: the indices paint the grey ramp.
        "no_table": (12, 8, None, [
            dict(l=0, t=0, w=12, h=8, idx=idx(8, 12, 256), disposal=1),
            dict(l=2, t=1, w=5, h=4, idx=idx(4, 5, 256), disposal=0),
        ], False),
    }


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (sw, sh, g, frames, peer) in cases().items():
        path = os.path.join(folder, name + ".gif")
        with open(path, "wb") as f:
            f.write(build(sw, sh, g, frames))
        want = draw(sw, sh, g, frames)
        if peer:
            got = coalesce(path, sw, sh, len(frames))
            for k, (a, b) in enumerate(zip(want, got)):
                if not np.array_equal(a, b):
                    sys.exit("%s frame %d: the drawn picture differs from ImageMagick's -coalesce" % (name, k))
        with open(os.path.join(folder, name + ".ref"), "wb") as f:
            f.write(b"%d %d %d\n" % (sw, sh, len(frames)))
            for p in want:
                f.write(p.tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
