#!/usr/bin/python3
"""Converts OpenCV's stump-based 20x20 frontal face cascade into the face
engine's model table format, the face model tests' converted model
(tests/face/fixtures/model/converted_face_model.bin), and writes the
cascade's licence notice beside it.

    /usr/bin/python3 tools/face_model/convert_haar.py \
        [--xml /usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml] \
        [--out tests/face/fixtures/model/converted_face_model.bin] [--notice ...]

The table is little-endian signed 32-bit words: 272824, the stage count,
the window width and height, then per stage an 8-word header (feature
count, counts of feature types 0..5, stored threshold) and the stage's
feature records grouped by type. A record holds its rectangle words (three
for type 2, two otherwise), 48 bin scores, the stored bin offset (the
engine keeps 8192 minus it) and the bin scale.

How a stump becomes a record
----------------------------
OpenCV normalises a window by n*sigma (n = 324 pixels of the 18x18 area
inset by one pixel, sigma their standard deviation) and compares the
feature value f = sum(weight_i * rect_i) / (n*sigma) with the stump's
threshold. The engine computes the same f scaled by 2^28 as the feature
value times its inverse deviation 2^28 / sqrt(n*sumsq - sum^2), adds the
kept offset o and bins t = o + f*2^28 as (m*(t >> 14) + 2^20) >> 21,
clamped to 0..47. With m = 8192 bin B = 24 starts exactly at
t = (2B - 1) * 128 * 2^14, so o is chosen to put that start at the stump's
threshold: bins below B hold the stump's leaf for values below the
threshold, bins from B on the other leaf. The boundary is exact to one
step of t >> 14 (2^-14 in f). Features whose OpenCV weights measure the
opposite sign of the engine's feature type (second half minus first,
top-right plus bottom-left quarters) swap the leaves and move the boundary
to minus the threshold. Every boundary is moved out by ROOT_BIAS (below) to
match the engine's square root on average.

Leaves become integer scores in a unit U chosen for the largest stage: no
stage sum, and no stage sum minus its threshold, can leave 32 bits. The
stage passes in OpenCV when the leaf sum reaches the threshold minus
1e-5; the engine's stage passes when the score sum exceeds its kept
threshold (the stored one minus 358), so the kept threshold is
ceil(U * (threshold - 1e-5)) - 1.
"""
import argparse
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import haar_xml  # noqa: E402

MAGIC = 272824
BINS = 48
BOUNDARY_BIN = 24
BIN_SCALE = 8192
THRESHOLD_BIAS = 358          # kept threshold = stored - 358
STAGE_EPS = 1e-5              # OpenCV's stage threshold tolerance
WORD_LIMIT = 2**31 - 1
# The engine's fast square root (a 256-entry table read at 8 significant
# bits, rounded down) comes out short of sqrt(n*sumsq - sum^2), so its
# normalised values are a little larger than OpenCV's: over the face
# windows of the agreement check sqrt(d) / root averages 1.0051 (1.00002 to
# 1.0151). Moving every stump boundary out by that mean factor halves the
# windows on which a stump's verdict differs from OpenCV's.
ROOT_BIAS = 1.005


def rect_word(x, y, w, h):
    for v in (x, y, w, h):
        assert 0 <= v <= 255
    return x | (y << 8) | (w << 16) | (h << 24)


def map_feature(rects, win):
    """(type, rectangle words, sign): the engine's feature type, its stored
    rectangles and +1/-1 for how OpenCV's value relates to the type's."""
    if len(rects) == 2:
        (x1, y1, w1, h1, a), (x2, y2, w2, h2, b) = rects
        if a == -1.0 and b == 2.0 and h2 == h1 and 2 * w2 == w1 and y2 == y1:
            # two halves side by side; type 0 measures left minus right
            sign = 1 if x2 == x1 else -1
            assert x2 in (x1, x1 + w2)
            return 0, [rect_word(x1, y1, w1, h1), rect_word(x1, y1, w2, h1)], sign
        if a == -1.0 and b == 2.0 and w2 == w1 and 2 * h2 == h1 and x2 == x1:
            # two halves stacked; type 0 measures top minus bottom
            sign = 1 if y2 == y1 else -1
            assert y2 in (y1, y1 + h2)
            return 0, [rect_word(x1, y1, w1, h1), rect_word(x1, y1, w1, h2)], sign
        if a == -1.0 and b == 3.0 and h2 == h1 and 3 * w2 == w1 and y2 == y1 and x2 == x1 + w2:
            return 1, [rect_word(x1, y1, w1, h1), rect_word(x2, y2, w2, h2)], 1
        if a == -1.0 and b == 3.0 and w2 == w1 and 3 * h2 == h1 and x2 == x1 and y2 == y1 + h2:
            return 1, [rect_word(x1, y1, w1, h1), rect_word(x2, y2, w2, h2)], 1
    elif len(rects) == 3:
        (x, y, w, h, a), (qx1, qy1, qw, qh, b), (qx2, qy2, qw2, qh2, c) = rects
        if a == -1.0 and b == 2.0 and c == 2.0 and 2 * qw == w and 2 * qh == h and \
                qw2 == qw and qh2 == qh:
            cx, cy = x + qw, y + qh
            words = [rect_word(x, y, w, h), rect_word(x, y, qw, qh), rect_word(cx, cy, qw, qh)]
            quads = {(qx1, qy1), (qx2, qy2)}
            if quads == {(x, y), (cx, cy)}:
                return 2, words, 1           # top-left + bottom-right
            if quads == {(cx, y), (x, cy)}:
                return 2, words, -1          # top-right + bottom-left
    raise ValueError("feature %r has no engine type" % (rects,))


def score_unit(cascade):
    worst = 0.0
    for st in cascade.stages:
        total = sum(max(abs(s.left), abs(s.right)) for s in st.stumps) + abs(st.threshold)
        worst = max(worst, total)
    # room for rounding of every score and the threshold bias
    return int((WORD_LIMIT - 4096) / worst)


def convert(cascade):
    if cascade.width != 20 or cascade.height != 20:
        raise ValueError("the engine's window is 20x20")
    unit = score_unit(cascade)
    start = (2 * BOUNDARY_BIN - 1) * 128 * (1 << 14)
    words = [MAGIC, len(cascade.stages), cascade.width, cascade.height]
    for st in cascade.stages:
        records = {t: [] for t in range(6)}
        bound = 0
        for s in st.stumps:
            ftype, rwords, sign = map_feature(cascade.features[s.feature], cascade.width)
            left = int(round(s.left * unit))
            right = int(round(s.right * unit))
            if sign > 0:
                # values at or above threshold take the right leaf
                first_upper = math.ceil(s.threshold * ROOT_BIAS * (1 << 28))
                lower, upper = left, right
            else:
                # OpenCV's value is minus ours: ours above -threshold is the left leaf
                first_upper = math.floor(-s.threshold * ROOT_BIAS * (1 << 28)) + 1
                lower, upper = right, left
            kept_offset = start - first_upper
            assert -2**31 <= kept_offset < 2**31
            scores = [lower] * BOUNDARY_BIN + [upper] * (BINS - BOUNDARY_BIN)
            bound += max(abs(lower), abs(upper))
            records[ftype].append(rwords + scores + [8192 - kept_offset, BIN_SCALE])
        kept_threshold = math.ceil(unit * (st.threshold - STAGE_EPS)) - 1
        assert bound + abs(kept_threshold) <= WORD_LIMIT
        stored = kept_threshold + THRESHOLD_BIAS
        counts = [len(records[t]) for t in range(6)]
        words += [len(st.stumps)] + counts + [stored]
        for t in range(6):
            for rec in records[t]:
                words += rec
    return words, unit


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--xml", default=haar_xml.DEFAULT_CASCADE)
    fixtures = os.path.join(root, "tests", "face", "fixtures", "model")
    ap.add_argument("--out", default=os.path.join(fixtures, "converted_face_model.bin"))
    ap.add_argument("--notice", default=os.path.join(fixtures, "converted_face_model_notice.txt"))
    args = ap.parse_args()
    cascade = haar_xml.load(args.xml)
    words, unit = convert(cascade)
    with open(args.out, "wb") as f:
        f.write(struct.pack("<%di" % len(words), *words))
    with open(args.notice, "w", encoding="utf-8") as f:
        f.write("The face model tests' converted model (tests/face/fixtures/model/converted_face_model.bin)\n"
                "is converted from OpenCV's haarcascade_frontalface_alt.xml\n"
                "(Debian package opencv-data), which carries this notice:\n\n")
        f.write(cascade.notice.rstrip() + "\n")
    nfeat = sum(len(s.stumps) for s in cascade.stages)
    print("%s: %d stages, %d features, %d words, score unit %d" %
          (args.out, len(cascade.stages), nfeat, len(words), unit))


if __name__ == "__main__":
    main()
