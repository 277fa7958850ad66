"""A NumPy model of the engine's integer classifier at scale 1.0 (the
stored rectangles used as they are), for checking a converted model table
before and beside the library: reads face/data/afFaceModelTable.bin and
returns, per 20x20 window, the index of the first failing stage or the
stage count when every stage passes."""
import math
import struct

import numpy as np

SQRT_TABLE = [int(math.floor(16 * math.sqrt(i))) for i in range(256)]


def load(path):
    raw = open(path, "rb").read()
    words = struct.unpack("<%di" % (len(raw) // 4), raw)
    pos = 4
    stages = []
    for _ in range(words[1]):
        f = words[pos]
        counts = words[pos + 1:pos + 7]
        thr = words[pos + 7] - 358
        pos += 8
        feats = []
        for t in range(6):
            for _ in range(counts[t]):
                nr = 3 if t == 2 else 2
                rects = [((w & 255), (w >> 8) & 255, (w >> 16) & 255, (w >> 24) & 255)
                         for w in words[pos:pos + nr]]
                scores = np.array(words[pos + nr:pos + nr + 48], np.int64)
                off = 8192 - words[pos + nr + 48]
                scale = words[pos + nr + 49]
                pos += nr + 50
                feats.append((t, rects, scores, off, scale))
        assert len(feats) == f
        stages.append((thr, feats))
    assert pos == len(words)
    return stages


def fast_sqrt(v):
    if v < 256:
        return SQRT_TABLE[v] >> 4
    j = 1
    while (v >> (2 * j)) >= 256:
        j += 1
    r = SQRT_TABLE[v >> (2 * j)]
    return r >> (4 - j) if j < 4 else r << (j - 4)


def wrap32(a):
    return ((a + 2**31) % 2**32) - 2**31


def inv_deviation(win):
    w = win.astype(np.int64)[1:19, 1:19]
    s = int(w.sum())
    q = int((w * w).sum())
    d = 324 * q - s * s
    if d == 0:
        return 0
    root = fast_sqrt(d) if d < 2**31 else math.isqrt(d)
    return (1 << 28) // root


def rect_sum(ii, r):
    x, y, w, h = r
    return ii[:, y + h, x + w] - ii[:, y, x + w] - ii[:, y + h, x] + ii[:, y, x]


def stages_reached(stages, windows, keep=None):
    """First failing stage per window (or the stage count kept)."""
    wins = np.asarray(windows, np.int64)
    n = len(wins)
    ii = np.zeros((n, 21, 21), np.int64)
    ii[:, 1:, 1:] = wins.cumsum(1).cumsum(2)
    inv = np.array([inv_deviation(w) for w in np.asarray(windows)], np.int64)
    keep = len(stages) if keep is None else keep
    result = np.full(n, keep)
    alive = np.arange(n)
    for si, (thr, feats) in enumerate(stages[:keep]):
        sub = ii[alive]
        total = np.zeros(len(alive), np.int64)
        for t, rects, scores, off, scale in feats:
            whole = rect_sum(sub, rects[0])
            if t == 0:
                v = 2 * rect_sum(sub, rects[1]) - whole
            elif t == 1:
                v = 3 * rect_sum(sub, rects[1]) - whole
            elif t == 2:
                v = 2 * (rect_sum(sub, rects[1]) + rect_sum(sub, rects[2])) - whole
            else:
                raise ValueError("type %d" % t)
            tt = wrap32(off + wrap32(v * inv[alive]))
            b = (scale * (tt >> 14) + (1 << 20)) >> 21
            total += scores[np.clip(b, 0, 47)]
        ok = total - thr >= 1
        result[alive[~ok]] = si
        alive = alive[ok]
    return result
