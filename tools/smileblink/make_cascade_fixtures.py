#!/usr/bin/python3
"""Writes the cascade fixtures of the smile and blink tests into
tests/smileblink/fixtures/ (run from anywhere; needs numpy for
/usr/bin/python3):

  every_type.bin          a small cascade (window 12 x 10, 3 stages) with
                          features of all six types, both width cases of
                          each, fitting the window at all 8 prepared slots;
                          pseudo-random scores, offsets and scales
  every_type_corners.txt  its corner tables at slots 0..7 (factor entries
                          3..10), as column,row cells, recomputed by
                          cascade_blob.py
  every_type_eval.txt     per slot, per window of a 72 x 57 pseudo-random
                          image: the result of the whole-cascade evaluation,
                          its margin and the inverse deviation, computed
                          with numpy straight from the pixels
  planted.bin             a one-stage cascade (window 20 x 14) whose single
                          type-0 feature answers a window whose left half is
                          much darker than its right half (bin 0 scores 1000,
                          every other bin -1000); the tests plant that
                          pattern in a flat work image

Pixels come from the LCG x = x * 1664525 + 1013904223 (mod 2^32), pixel =
x >> 24, row by row, seed 77; the test reproduces them.
"""
import math
import os
import random
import sys

import cascade_blob as cb

try:
    import numpy as np
except ImportError:
    sys.exit("needs Debian's python3-numpy for /usr/bin/python3")

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                   "smileblink", "fixtures")
SLOTS = 8
IMG_W, IMG_H, SEED = 72, 57, 77


def lcg_image(w, h, seed):
    x = seed
    px = np.empty(w * h, np.int64)
    for i in range(w * h):
        x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
        px[i] = x >> 24
    return px.reshape(h, w)


def feature(rng, t, same, W, H):
    """Stored rectangles of type t whose scaled whole stays 2 pixels inside
    the window."""
    k = {0: 2, 1: 3, 2: 2, 3: 1, 4: 3, 5: 4}[t]
    while True:
        w2, h2 = rng.randint(1, 4), rng.randint(1, 3)
        w1 = w2 if same else w2 + rng.randint(1, 2)
        x1, y1 = rng.randint(0, W - 3), rng.randint(0, H - 3)
        x2, y2 = rng.randint(0, W - 3), rng.randint(0, H - 3)
        if t == 1:
            x2 = x2 if same else max(x2, w2)
            y2 = max(y2, h2) if same else y2
            wx, wy = (x2, y2 - h2) if same else (x2 - w2, y2)
            ww, wh = (w2, 3 * h2) if same else (3 * w2, h2)
        elif t == 2:
            wx, wy, ww, wh = x2, y2, 2 * w2, 2 * h2
        elif t == 3:
            wx, wy = x1, y1
            ww, wh = (w2, h2) if same else (h2, w2)
        else:
            wx, wy = x1, y1
            ww, wh = (w2, k * h2) if same else (k * w2, h2)
        if wx + ww <= W - 2 and wy + wh <= H - 2 and x2 + w2 <= W - 2 and y2 + h2 <= H - 2:
            break
    rects = [(x1, y1, w1, rng.randint(1, 3)), (x2, y2, w2, h2)]
    if t == 2:
        rects = [(x1, y1, w1, 1), (x2, y2, w2, h2), (0, 0, 0, 0)]
    scores = [rng.randint(-3000000, 3000000) for _ in range(cb.BINS)]
    return cb.Feature(t, rects, scores, rng.randint(-60000000, -3000000), rng.randint(2000, 60000))


def every_type():
    rng = random.Random(2026)
    W, H = 12, 10
    stages = []
    for s in range(3):
        feats = []
        for t in range(6):
            for same in (False, True):
                feats.append(feature(rng, t, same, W, H))
        stages.append(cb.Stage(rng.randint(-4000000, 2000000), feats))
    c = cb.Cascade(0, SLOTS, 0, W, H, stages)
    c.bytes_per_scale = cb.bytes_per_scale(c)
    for i in range(SLOTS):
        assert cb.fits(c, cb.FACTOR_TABLE_115[cb.FIRST_SLOT_ENTRY + i])
    return c


def slot_factor(i):
    f = 1.0
    r = float(np.float32(1.15))
    for _ in range(cb.FIRST_SLOT_ENTRY + i):
        f *= r
    return f


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def evaluate(c, img, slot):
    q24 = cb.FACTOR_TABLE_115[cb.FIRST_SLOT_ENTRY + slot]
    S = np.zeros((IMG_H + 1, IMG_W + 1), np.int64)
    Q = np.zeros((IMG_H + 1, IMG_W + 1), np.int64)
    S[1:, 1:] = img.cumsum(0).cumsum(1)
    Q[1:, 1:] = (img * img).cumsum(0).cumsum(1)

    def rsum(A, x, y, w, h):
        return int(A[y + h, x + w] - A[y, x + w] - A[y + h, x] + A[y, x])

    f = slot_factor(slot)
    a = int(f + 0.5)
    wv, hv = int((c.width - 2) * f + 0.5), int((c.height - 2) * f + 0.5)
    ww = (q24 * c.width + (1 << 23)) >> 24
    wh = (q24 * c.height + (1 << 23)) >> 24
    lines = []
    for y in range(0, IMG_H + 1 - max(wh, a + hv), 3):
        for x in range(0, IMG_W + 1 - max(ww, a + wv), 3):
            s = rsum(S, x + a, y + a, wv, hv)
            q = rsum(Q, x + a, y + a, wv, hv)
            d = math.isqrt(max(q * wv * hv - s * s, 0))
            if d < 1:
                lines.append("%d %d %d 0 0 0" % (slot, x, y))
                continue
            inv = (1 << 27) // d
            margin, ret = 0, -1
            for k, st in enumerate(c.stages):
                total = 0
                for ft in st.features:
                    rs = cb.scaled_rects(ft, q24)
                    v = [rsum(S, x + r[0], y + r[1], r[2], r[3]) for r in rs]
                    mult = {0: 2, 1: 3, 2: 2, 3: 1, 4: 3, 5: 4}[ft.type]
                    value = mult * v[1] - v[0] + (2 * v[2] if ft.type == 2 else 0)
                    t = wrap32(wrap32(value * inv) - ft.bin_offset) >> 14
                    b = min(max(wrap32(ft.bin_scale * t) >> 20, 0), 47)
                    total += ft.scores[b]
                if total <= st.threshold:
                    ret = k + 1
                    break
                margin += total - st.threshold
            lines.append("%d %d %d %d %d %d" % (slot, x, y, ret, margin, inv))
    return lines


def planted():
    # Whole: the 20 x 14 window (type 0, widths differ, so twice the part's
    # width); the part is its left half. The value 2P - W is the left sum
    # less the right one; scaled by the inverse deviation it reaches bin 0
    # (bins are (t >> 8) with t = (value * inverse deviation + 10^8) >> 14)
    # only for a left half far darker than the right.
    scores = [1000] + [-1000] * 47
    f = cb.Feature(0, [(0, 0, 20, 14), (0, 0, 10, 14)], scores, -100000000, 4096)
    c = cb.Cascade(0, 5, 0, 20, 14, [cb.Stage(0, [f])])
    c.bytes_per_scale = cb.bytes_per_scale(c)
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    c = every_type()
    open(os.path.join(OUT, "every_type.bin"), "wb").write(cb.write(c))
    with open(os.path.join(OUT, "every_type_corners.txt"), "w") as out:
        out.write("# slot then column,row cells of the slot's corner table "
                  "(tools/smileblink/make_cascade_fixtures.py)\n")
        for i in range(SLOTS):
            cells = cb.corner_cells(c, cb.FACTOR_TABLE_115[cb.FIRST_SLOT_ENTRY + i])
            out.write("%d %s\n" % (i, " ".join("%d,%d" % p for p in cells)))
    img = lcg_image(IMG_W, IMG_H, SEED)
    with open(os.path.join(OUT, "every_type_eval.txt"), "w") as out:
        out.write("# slot x y result margin inverse-deviation, numpy from the pixels of a "
                  "72x57 LCG image, seed 77 (tools/smileblink/make_cascade_fixtures.py)\n")
        for i in range(SLOTS):
            out.write("\n".join(evaluate(c, img, i)) + "\n")
    open(os.path.join(OUT, "planted.bin"), "wb").write(cb.write(planted()))


if __name__ == "__main__":
    main()
