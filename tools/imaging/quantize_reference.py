#!/usr/bin/python3
"""Reference model of the 24-bit to palette quantiser, written from its
description for tests/imaging/palette_quantize_test.cpp.

Median cut on a 4096-bin histogram (4 bits per channel), a palette from the
slab medians of the boxes, a nearest-entry map per bin, then an error
diffusion pass that keeps a diffused choice only while it stays within 16 of
the pixel's own best entry in every channel.

Run:   /usr/bin/python3 tools/imaging/quantize_reference.py > tests/imaging/fixtures/quantize_cases.inc
Check: /usr/bin/python3 tools/imaging/quantize_reference.py --check tests/imaging/fixtures/quantize_cases.inc
Each line: {"name", width, height, colours, {rgb rows, padded}, {indices rows, padded with 0}, {palette, 4 bytes per entry}}
The palette buffer starts as zeros, and so do the index padding bytes.
"""
import random
import sys


def stride_rgb(w):
    return ((w + 1) * 3) // 4 * 4


def stride_idx(w):
    return (w + 3) // 4 * 4


def quantize(rgb, w, h, colours, palette):
    """Returns (status, indices) and fills palette (list of 4*colours ints)."""
    if colours < 16 or colours > 256:
        return 1, None
    hist = [0] * 4096
    s = stride_rgb(w)
    for y in range(h):
        for x in range(w):
            p = rgb[y * s + 3 * x: y * s + 3 * x + 3]
            hist[(p[0] >> 4) * 256 + (p[1] >> 4) * 16 + (p[2] >> 4)] += 1

    def slab(box, axis, pos):
        lo, hi = list(box["lo"]), list(box["hi"])
        lo[axis], hi[axis] = pos, pos + 1
        t = 0
        for c0 in range(lo[0], hi[0]):
            for c1 in range(lo[1], hi[1]):
                for c2 in range(lo[2], hi[2]):
                    t += hist[c0 * 256 + c1 * 16 + c2]
        return t

    side = 8 if colours < 32 else 4
    boxes = []
    for b2 in range(0, 16, side):
        for b1 in range(0, 16, side):
            for b0 in range(0, 16, side):
                box = {"lo": [b0, b1, b2], "hi": [b0 + side, b1 + side, b2 + side], "used": False}
                box["count"] = sum(hist[c0 * 256 + c1 * 16 + c2] for c0 in range(b0, b0 + side)
                                   for c1 in range(b1, b1 + side) for c2 in range(b2, b2 + side))
                if box["count"]:
                    boxes.append(box)

    while len(boxes) < colours:
        best, best_score = None, 0
        for b in boxes:
            lens = [b["hi"][k] - b["lo"][k] for k in range(3)]
            score = (sum(lens) - 3) * b["count"]
            if score > best_score:
                best, best_score = b, score
        if best is None:
            break
        l0, l1, l2 = (best["hi"][k] - best["lo"][k] for k in range(3))
        axis = 2 if (l2 >= l1 and l2 >= l0) else (0 if l0 > l1 else 1)
        lo, hi = best["lo"][axis], best["hi"][axis]
        half = (best["count"] + 1) // 2
        total, cut = 0, None
        for p in range(lo, hi - 1):
            total += slab(best, axis, p)
            if total >= half:
                cut = p + 1
                break
        else:
            if total:
                cut = hi - 1
        if cut is None:
            best["lo"][axis] = hi - 1
            continue
        new = {"lo": list(best["lo"]), "hi": list(best["hi"]), "used": False, "count": best["count"] - total}
        new["lo"][axis] = cut
        best["hi"][axis] = cut
        grows = total < best["count"]
        best["count"] = total
        if grows:
            boxes.append(new)

    for k in range(colours):
        pick = None
        for b in boxes:
            if not b["used"] and (pick is None or b["count"] > pick["count"]):
                pick = b
        if pick is None:
            break
        pick["used"] = True
        half = pick["count"] // 2
        for axis in range(3):
            lo, hi = pick["lo"][axis], pick["hi"][axis]
            if half == 0:
                v = lo
            else:
                total, v = 0, hi - 1
                for p in range(lo, hi - 1):
                    total += slab(pick, axis, p)
                    if total >= half:
                        v = p + 1
                        break
            palette[4 * k + axis] = v * 16 + (v >> 2)

    cmap = [0] * 4096
    for c0 in range(16):
        for c1 in range(16):
            for c2 in range(16):
                best, bd = 0, None
                for i in range(colours):
                    d = (16 * c0 - palette[4 * i]) ** 2 + (16 * c1 - palette[4 * i + 1]) ** 2 + \
                        (16 * c2 - palette[4 * i + 2]) ** 2
                    if bd is None or d < bd:
                        best, bd = i, d
                        if d == 0:
                            break
                cmap[c0 * 256 + c1 * 16 + c2] = best

    def binof(p):
        return (p[0] >> 4) * 256 + (p[1] >> 4) * 16 + (p[2] >> 4)

    si = stride_idx(w)
    indices = [0] * (si * h)
    E = [[0] * (w + 2) for _ in range(3)]
    for y in range(h):
        L = [0, 0, 0]
        for x in range(w):
            v = rgb[y * s + 3 * x: y * s + 3 * x + 3]
            d = []
            for c in range(3):
                e = E[c]
                dv = v[c] + ((e[x] + 5 * e[x + 1] + 3 * e[x + 2] + 7 * L[c]) >> 4)
                d.append(min(255, max(0, dv)))
            o, t = cmap[binof(v)], cmap[binof(d)]
            ok = all(abs(v[c] - palette[4 * t + c]) < abs(v[c] - palette[4 * o + c]) + 16 for c in (2, 1, 0))
            if ok:
                idx = t
            else:
                idx, d = o, list(v)
            indices[y * si + x] = idx
            for c in range(3):
                E[c][x + 1] = L[c]
                L[c] = d[c] - palette[4 * t + c]
    return 0, indices


def picture(name, w, h, rng):
    s = stride_rgb(w)
    rgb = [0] * (s * h)
    for y in range(h):
        for x in range(w):
            if name.startswith("noise"):
                px = [rng.randrange(256) for _ in range(3)]
            elif name.startswith("gradient"):
                px = [(x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), ((x + y) * 97) % 256]
            else:  # blobs: a few colours with small noise
                base = [(200, 30, 40), (20, 180, 60), (30, 40, 220), (240, 240, 10), (128, 128, 128)]
                b = base[(x // 3 + y // 2) % len(base)]
                px = [min(255, max(0, c + rng.randrange(-12, 13))) for c in b]
            rgb[y * s + 3 * x: y * s + 3 * x + 3] = px
        for k in range(3 * w, s):
            rgb[y * s + k] = 0xEE  # padding is never read as a pixel
    return rgb


CASES = [("noise", 7, 5, 16), ("noise", 7, 5, 32), ("gradient", 16, 9, 16), ("gradient", 16, 9, 64),
         ("blobs", 13, 6, 128), ("noise", 21, 11, 256), ("gradient", 33, 17, 255)]


def make():
    rng = random.Random(611)
    out = ["// Made by tools/imaging/quantize_reference.py; do not edit."]
    fmt = lambda v: "{" + ", ".join(str(b) for b in v) + "}"
    for name, w, h, colours in CASES:
        rgb = picture(name, w, h, rng)
        palette = [0] * (4 * colours)
        status, indices = quantize(rgb, w, h, colours, palette)
        assert status == 0
        out.append('{"%s %dx%d/%d", %d, %d, %d, %s, %s, %s},' % (
            name, w, h, colours, w, h, colours, fmt(rgb), fmt(indices), fmt(palette)))
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    text = make()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        same = open(sys.argv[2]).read() == text
        print("cases agree with the model" if same else "cases differ from the model: regenerate")
        sys.exit(0 if same else 1)
    sys.stdout.write(text)
