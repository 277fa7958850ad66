#!/usr/bin/python3
"""Reader of the smile and blink engines' cascade blobs, and the geometry
the engines derive from them, written from the format's description (not
from the library's code) so that tests can compare the two.

A blob is little-endian signed 32-bit words: a header of six words (size
word, stage count S, base scale count B, bytes per scale, window width,
window height), then S stages, each an 8-word header (feature count F, the
counts of feature types 0..5, threshold) followed by its features grouped by
type: rectangle words (three for type 2, two otherwise; x, y, width, height
bytes, lowest first), 48 scores, bin offset, bin scale.

    parse(data) -> Cascade          (raises BlobError for a bad blob)
    write(cascade) -> bytes         (the inverse, for fixture makers)
    scaled_rects(feature, q24)      the rectangles read at one Q24 factor
    corner_cells(cascade, q24)      a slot's corner table as (column, row)
    validate(cascade, slots)        what makes a blob unsafe to ship (a list)

Run as a program on a blob file to print its shape; with a slot count
after it, also validate it for that many slots (exit 1 when refused).
"""
import struct
import sys

FACTOR_TABLE_115 = [int(1.15 ** k * 2 ** 24) for k in range(16)]
FIRST_SLOT_ENTRY = 3
BINS = 48


class BlobError(ValueError):
    pass


class Feature:
    def __init__(self, ftype, rects, scores, bin_offset, bin_scale):
        self.type = ftype
        self.rects = rects          # list of (x, y, w, h)
        self.scores = scores        # 48 ints
        self.bin_offset = bin_offset
        self.bin_scale = bin_scale


class Stage:
    def __init__(self, threshold, features):
        self.threshold = threshold
        self.features = features    # grouped by type, in stored order

    def type_counts(self):
        return [sum(1 for f in self.features if f.type == t) for t in range(6)]


class Cascade:
    def __init__(self, size_word, base_scales, bytes_per_scale, width, height, stages):
        self.size_word = size_word
        self.base_scales = base_scales
        self.bytes_per_scale = bytes_per_scale
        self.width = width
        self.height = height
        self.stages = stages

    def features(self):
        return [f for s in self.stages for f in s.features]


class _Words:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        end = self.pos + 4 * n
        if end > len(self.data):
            raise BlobError("truncated at byte %d" % len(self.data))
        out = struct.unpack_from("<%di" % n, self.data, self.pos)
        self.pos = end
        return list(out)


def _rect(word):
    w = word & 0xFFFFFFFF
    return (w & 255, (w >> 8) & 255, (w >> 16) & 255, (w >> 24) & 255)


def parse(data):
    r = _Words(data)
    size_word, nstages, base, per_scale, width, height = r.take(6)
    stages = []
    for _ in range(nstages):
        head = r.take(8)
        count, counts, threshold = head[0], head[1:7], head[7]
        if any(c < 0 for c in counts) or sum(counts) != count:
            raise BlobError("type counts do not sum to the feature count")
        feats = []
        for t in range(6):
            for _ in range(counts[t]):
                rects = [_rect(w) for w in r.take(3 if t == 2 else 2)]
                scores = r.take(BINS)
                off, scale = r.take(2)
                feats.append(Feature(t, rects, scores, off, scale))
        stages.append(Stage(threshold, feats))
    c = Cascade(size_word, base, per_scale, width, height, stages)
    c.consumed = r.pos
    return c


def write(c):
    words = [c.size_word, len(c.stages), c.base_scales, c.bytes_per_scale, c.width, c.height]
    for s in c.stages:
        words += [len(s.features)] + s.type_counts() + [s.threshold]
        for f in s.features:
            for (x, y, w, h) in f.rects:
                v = x | y << 8 | w << 16 | h << 24
                words.append(v - (1 << 32) if v >= 1 << 31 else v)
            words += list(f.scores) + [f.bin_offset, f.bin_scale]
    return struct.pack("<%di" % len(words), *words)


def bytes_per_scale(c):
    f = c.features()
    return 32 * len(f) + 16 * sum(1 for x in f if x.type == 2)


def scale_value(q24, v):
    """R(v): the Q24 product on unsigned 32-bit words, rounded."""
    return (((q24 * v) & 0xFFFFFFFF) + (1 << 23) & 0xFFFFFFFF) >> 24


def scaled_rects(f, q24):
    """(whole, part) or (whole, A, D) as (x, y, w, h) before the 8-bit cut."""
    R = lambda v: scale_value(q24, v)
    (x1, y1, w1, _h1) = f.rects[0]
    (x2, y2, w2, h2) = f.rects[1]
    same = w1 == w2
    part = (R(x2), R(y2), R(w2), R(h2))
    X2, Y2, W2, H2 = part
    if f.type in (0, 4, 5):
        k = {0: 2, 4: 3, 5: 4}[f.type]
        whole = (R(x1), R(y1), W2, k * H2) if same else (R(x1), R(y1), k * W2, H2)
    elif f.type == 1:
        whole = (X2, Y2 - H2, W2, 3 * H2) if same else (X2 - W2, Y2, 3 * W2, H2)
    elif f.type == 2:
        return ((X2, Y2, 2 * W2, 2 * H2), part, (X2 + W2, Y2 + H2, W2, H2))
    else:
        whole = (R(x1), R(y1), W2, H2) if same else (R(x1), R(y1), H2, W2)
    return (whole, part)


SCALED_WINDOW_SLACK = 2


def fits(c, q24):
    """The loader's test: every rectangle inside the stored window exactly,
    and at the factor inside the scaled window give or take 2 pixels of
    rounding, and below 256."""
    for factor, slack in ((1 << 24, 0), (q24, SCALED_WINDOW_SLACK)):
        ww = (factor * c.width + (1 << 23)) >> 24
        wh = (factor * c.height + (1 << 23)) >> 24
        for f in c.features():
            for (x, y, w, h) in scaled_rects(f, factor):
                if (min(x, y, w, h) < 0 or x + w > min(ww + slack, 255)
                        or y + h > min(wh + slack, 255)):
                    return False
    return True


def corners(rect):
    x, y, w, h = (v & 255 for v in rect)
    return [(x, y), (x + w, y), (x, y + h), (x + w, y + h)]


def corner_cells(c, q24):
    """A slot's table: per feature, the part's (or A's and D's) corners,
    then the whole's."""
    out = []
    for f in c.features():
        rs = scaled_rects(f, q24)
        for r in rs[1:]:
            out += corners(r)
        out += corners(rs[0])
    return out


PART_WEIGHT = [2, 3, 2, 1, 3, 4]
PRODUCT_BOUND = 1 << 29


def variance_window(c, slot):
    """Inset and size of a slot's variance window (ratio 1.15 as a float)."""
    f = 1.0
    ratio = struct.unpack("<f", struct.pack("<f", 1.15))[0]
    for _ in range(FIRST_SLOT_ENTRY + slot):
        f *= ratio
    return int(f + 0.5), int((c.width - 2) * f + 0.5), int((c.height - 2) * f + 0.5)


def weight_norm(f, q24):
    """Sum of squared pixel weights of value = k I(part) - I(whole)."""
    rs = scaled_rects(f, q24)
    weights = {}
    for i, (x, y, w, h) in enumerate(rs):
        k = -1 if i == 0 else PART_WEIGHT[f.type]
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                weights[(xx, yy)] = weights.get((xx, yy), 0) + k
    return sum(v * v for v in weights.values())


def max_bin_scale(offset):
    """Largest scale for which scale x ((product - offset) >> 14) stays
    below 2^31 when |product| < 2^29."""
    return ((1 << 31) - 1) // (((PRODUCT_BOUND + abs(offset)) >> 14) + 1)


def validate(c, slots):
    """Problems that make the blob unsafe at slots 0..slots-1: a stage sum
    that can overflow, a feature outside the window or the variance window
    of a slot, weights large enough for value x inverse deviation to reach
    2^29 (|value| <= |w| sqrt(n var) as the weights sum to zero, and the
    integer root makes 2^27 / dev at most sqrt(3) / sqrt(var)), a bin map
    whose product can wrap, or header words that do not match."""
    out = []
    feats = c.features()
    if c.bytes_per_scale != bytes_per_scale(c):
        out.append("bytes per scale %d, features need %d" % (c.bytes_per_scale, bytes_per_scale(c)))
    for i, st in enumerate(c.stages):
        reach = abs(st.threshold) + sum(max(abs(v) for v in f.scores) for f in st.features)
        if reach >= 1 << 31:
            out.append("stage %d: |threshold| + max scores = %d reaches 2^31" % (i, reach))
    for slot in range(slots):
        q24 = FACTOR_TABLE_115[FIRST_SLOT_ENTRY + slot]
        if not fits(c, q24):
            out.append("slot %d: a rectangle leaves the window" % slot)
        a, wv, hv = variance_window(c, slot)
        for j, f in enumerate(feats):
            for (x, y, w, h) in scaled_rects(f, q24):
                if w < 1 or h < 1 or x < a or y < a or x + w > a + wv or y + h > a + hv:
                    out.append("slot %d feature %d: outside the variance window" % (slot, j))
                    break
            if 3 * weight_norm(f, q24) >= 16 * wv * hv:
                out.append("slot %d feature %d: weights let value x 2^27/dev reach 2^29" % (slot, j))
    for j, f in enumerate(feats):
        if abs(f.bin_offset) > (1 << 31) - PRODUCT_BOUND - 1:
            out.append("feature %d: bin offset %d too large" % (j, f.bin_offset))
        elif not 1 <= f.bin_scale <= max_bin_scale(f.bin_offset):
            out.append("feature %d: bin scale %d can wrap the bin product" % (j, f.bin_scale))
    return out


def main():
    c = parse(open(sys.argv[1], "rb").read())
    f = c.features()
    print("stages %d, window %dx%d, features %d (type 2: %d), bytes %d"
          % (len(c.stages), c.width, c.height, len(f), sum(1 for x in f if x.type == 2),
             c.consumed))
    if len(sys.argv) > 2:
        problems = validate(c, int(sys.argv[2]))
        for p in problems:
            print(p)
        print("valid" if not problems else "REFUSED: %d problems" % len(problems))
        sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
