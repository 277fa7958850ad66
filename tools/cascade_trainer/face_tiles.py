#!/usr/bin/python3
"""Face training windows and scene images for the face model trainer.

    face_tiles.py DATA OUT [--seed N] [--copies N] [--limit N]

Writes into OUT (never committed):
  faces-train.bin, faces-validation.bin, faces-heldout.bin
      framed faces of caltech, genki4k and lfw-expressions by their split
      (splits.py); each face gives --copies windows, alternately as it is
      and mirrored, each jittered by up to +-1 window pixel, +-5 % in size
      and +-10 degrees, rendered at one of the trainer's window sides;
  parts-train.bin
      negatives cut from the training faces: squares of 0.45 to 0.7 or 1.5
      to 2.2 times the face square's side, or the face square's size moved
      by half a side, each overlapping the face square by IoU < 0.4, or
      squares of --inner LO HI (0.5 to 0.69) of its side about its middle;
      the scans meet such windows on every face, face-free scenes hold
      none; --parts per face;
  scenes-train/*.pgm, scenes-validation/*.pgm, scenes-heldout/*.pgm
      each scene of the split, grey, at its own size (NAME.pgm) and
      reduced by area averaging to the long sides of LEVELS that are
      smaller (NAME@SIDE.pgm): the detection image sizes the face engine
      searches.

Framing (the data README's table): a 20 x 20 window has its eye centres at
(5.5, 5.0) and (14.5, 5.0); caltech faces are framed by their own eye
landmarks, genki4k and lfw-expressions faces by their set's median square
(52.7 px at (5.4, 11.7), 50.3 px at (7.0, 13.1) of the 64 x 64 crop).
Pixels outside a crop are its edge pixels replicated.

Tile file: "FTL1", then per window a byte side S, a byte label (1 face,
255 not), a
byte source set (0 caltech, 1 genki4k, 2 lfw-expressions) and S x S grey
bytes, row-major.
"""
import argparse
import io
import math
import os
import random
import sys
import tarfile

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import splits  # noqa: E402

WINDOW = 20.0
EYES = ((5.5, 5.0), (14.5, 5.0))
# Window sides the trainer's scale indices 5..9 of a 10-scale ladder have.
SIDES = (20, 24, 29, 35, 41)
MEDIAN_SQUARES = {"genki4k": (52.7, 5.4, 11.7), "lfw-expressions": (50.3, 7.0, 13.1)}
LEVELS = (640, 480, 320, 240, 180, 135, 100)
SET_CODES = {"caltech": 0, "genki4k": 1, "lfw-expressions": 2}


def square_to_window(side, x, y):
    """Similarity (a, b, tx, ty) taking crop coordinates to window ones:
    w = [[a, -b], [b, a]] c + t."""
    a = WINDOW / side
    return a, 0.0, -a * x, -a * y


def eyes_to_window(left, right):
    (x1, y1), (x2, y2) = left, right
    (u1, v1), (u2, v2) = EYES
    dx, dy = x2 - x1, y2 - y1
    du, dv = u2 - u1, v2 - v1
    d2 = dx * dx + dy * dy
    a = (du * dx + dv * dy) / d2
    b = (dv * dx - du * dy) / d2
    tx = u1 - (a * x1 - b * y1)
    ty = v1 - (b * x1 + a * y1)
    return a, b, tx, ty


def part_of_face(rng, inner=(0.5, 0.69)):
    """(size factor, x shift, y shift) in window units of a square that
    overlaps the 20 x 20 face square by IoU < 0.4, or of a square of
    `inner` times the face square's side about its middle (eyes to mouth),
    which a scan of a face larger than its first windows meets before the
    face's own window."""
    while True:
        kind = rng.randrange(4)
        if kind == 3:
            return rng.uniform(*inner), rng.uniform(-1.5, 1.5), rng.uniform(-3, 1.5)
        elif kind == 0:
            u, dx, dy = rng.uniform(0.45, 0.7), rng.uniform(-4, 4), rng.uniform(-4, 4)
        elif kind == 1:
            u, dx, dy = rng.uniform(1.5, 2.2), rng.uniform(-6, 6), rng.uniform(-6, 6)
        else:
            u = rng.uniform(0.85, 1.15)
            dx, dy = rng.choice([(rng.uniform(10, 14) * rng.choice([-1, 1]), rng.uniform(-3, 3)),
                                 (rng.uniform(-3, 3), rng.uniform(10, 14) * rng.choice([-1, 1]))])
        s = 20 * u
        ix = max(0.0, min(20, 10 + dx + s / 2) - max(0, 10 + dx - s / 2))
        iy = max(0.0, min(20, 10 + dy + s / 2) - max(0, 10 + dy - s / 2))
        inter = ix * iy
        if inter / (400 + s * s - inter) < 0.4:
            return u, dx, dy


def render(crop, sim, side, mirror, rng, part=None):
    """The window of `side` pixels: the similarity, then the jitter about
    the window centre, then a mirror, all in continuous coordinates
    (pixel centres at +0.5); `part` (size factor, shifts) moves the window
    off the face square."""
    a, b, tx, ty = sim
    m = np.array([[a, -b, tx], [b, a, ty], [0, 0, 1]], dtype=np.float64)
    if part:
        u, dx, dy = part
        m = np.array([[1 / u, 0, 10 - (10 + dx) / u], [0, 1 / u, 10 - (10 + dy) / u],
                      [0, 0, 1]]) @ m
    ang = math.radians(rng.uniform(-10, 10))
    sc = rng.uniform(0.95, 1.05)
    c = WINDOW / 2
    j = np.array([[sc * math.cos(ang), -sc * math.sin(ang), 0],
                  [sc * math.sin(ang), sc * math.cos(ang), 0], [0, 0, 1]])
    to_c = np.array([[1, 0, -c], [0, 1, -c], [0, 0, 1]], dtype=np.float64)
    back = np.array([[1, 0, c + rng.uniform(-1, 1)], [0, 1, c + rng.uniform(-1, 1)], [0, 0, 1]])
    m = back @ j @ to_c @ m
    if mirror:
        m = np.array([[-1, 0, WINDOW], [0, 1, 0], [0, 0, 1]]) @ m
    m = np.array([[side / WINDOW, 0, 0], [0, side / WINDOW, 0], [0, 0, 1]]) @ m
    img = crop.astype(np.float32)
    zoom = math.sqrt(abs(np.linalg.det(m[:2, :2])))
    if zoom < 0.8:  # shrink by area first, so the warp does not alias
        f = min(1.0, zoom * 1.25)
        h, w = img.shape
        nw, nh = max(1, round(w * f)), max(1, round(h * f))
        img = cv2.resize(img, (nw, nh), interpolation=cv2.INTER_AREA)
        s = np.array([[w / nw, 0, 0], [0, h / nh, 0], [0, 0, 1]])
        m = m @ s  # continuous resized coordinates are the old ones scaled
    # Index coordinates: d_idx = M s_idx + (M 0.5 + t - 0.5).
    aff = m[:2].copy()
    aff[:, 2] += aff[:, :2] @ np.array([0.5, 0.5]) - 0.5
    out = cv2.warpAffine(img, aff, (side, side), flags=cv2.INTER_LINEAR,
                         borderMode=cv2.BORDER_REPLICATE)
    return np.clip(np.rint(out), 0, 255).astype(np.uint8)


def faces(data):
    """(set, split, crop, similarity) for every usable face."""
    pgm = open(os.path.join(data, "faces/caltech/caltech36.pgm"), "rb").read()
    head = pgm.index(b"255\n") + 4
    for r, split in splits.rows(data, "caltech"):
        k = int(r["tile"])
        crop = np.frombuffer(pgm, np.uint8, 36 * 36, head + k * 36 * 36).reshape(36, 36)
        sim = eyes_to_window((float(r["leye_x"]), float(r["leye_y"])),
                             (float(r["reye_x"]), float(r["reye_y"])))
        yield "caltech", split, crop, sim
    tar = tarfile.open(os.path.join(data, "faces/genki4k/genki4k.tar"))
    members = {m.name.split("/")[-1]: m for m in tar.getmembers()}
    for r, split in splits.rows(data, "genki4k"):
        raw = tar.extractfile(members[r["file"]]).read()
        crop = cv2.imdecode(np.frombuffer(raw, np.uint8), cv2.IMREAD_GRAYSCALE)
        yield "genki4k", split, crop, square_to_window(*MEDIAN_SQUARES["genki4k"])
    atlas = cv2.imread(os.path.join(data, "faces/lfw-expressions/lfw64.jpg"), cv2.IMREAD_GRAYSCALE)
    for r, split in splits.rows(data, "lfw-expressions"):
        k = int(r["tile"])
        crop = atlas[64 * (k // 100):64 * (k // 100) + 64, 64 * (k % 100):64 * (k % 100) + 64]
        yield "lfw-expressions", split, crop, square_to_window(*MEDIAN_SQUARES["lfw-expressions"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("data")
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--copies", type=int, default=2)
    ap.add_argument("--limit", type=int, default=0, help="faces per set and split (0: all)")
    ap.add_argument("--parts", type=int, default=1, help="negatives cut from each training face")
    ap.add_argument("--inner", type=float, nargs=2, default=(0.5, 0.69),
                    help="side range of the squares about the face's middle")
    ap.add_argument("--no-scenes", action="store_true", help="write the faces only")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    rng = random.Random(a.seed)
    prng = random.Random(a.seed + 1000)  # the faces' windows do not depend on --parts
    files = {s: open(os.path.join(a.out, "faces-%s.bin" % s), "wb")
             for s in ("train", "validation", "heldout")}
    files["parts"] = open(os.path.join(a.out, "parts-train.bin"), "wb")
    for f in files.values():
        f.write(b"FTL1")
    taken = {}
    for name, split, crop, sim in faces(a.data):
        key = (name, split)
        if a.limit and taken.get(key, 0) >= a.limit:
            continue
        taken[key] = taken.get(key, 0) + 1
        for c in range(a.copies):
            side = rng.choice(SIDES)
            tile = render(crop, sim, side, c % 2 == 1, rng)
            files[split].write(bytes([side, 1, SET_CODES[name]]) + tile.tobytes())
        if split == "train":
            for c in range(a.parts):
                side = prng.choice(SIDES)
                tile = render(crop, sim, side, c % 2 == 1, prng, part_of_face(prng, a.inner))
                files["parts"].write(bytes([side, 255, SET_CODES[name]]) + tile.tobytes())
    for f in files.values():
        f.close()
    for (name, split), n in sorted(taken.items()):
        print("%-16s %-10s %5d faces" % (name, split, n))
    for r, split in [] if a.no_scenes else splits.rows(a.data, "scenes"):
        img = cv2.imread(os.path.join(a.data, "scenes", r["file"]), cv2.IMREAD_GRAYSCALE)
        d = os.path.join(a.out, "scenes-" + split)
        os.makedirs(d, exist_ok=True)
        stem = os.path.join(d, r["file"].replace("/", "_").replace(".jpg", ""))
        cv2.imwrite(stem + ".pgm", img)
        h, w = img.shape
        for side in LEVELS:
            f = side / max(w, h)
            if f < 1 and min(w, h) * f >= 24:
                small = cv2.resize(img, (round(w * f), round(h * f)), interpolation=cv2.INTER_AREA)
                cv2.imwrite("%s@%d.pgm" % (stem, side), small)


if __name__ == "__main__":
    main()
