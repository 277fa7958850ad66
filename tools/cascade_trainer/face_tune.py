#!/usr/bin/python3
"""Validation figures of face models, for choosing a trained model's length
and last thresholds without looking at held-out data.

    face_tune.py DATA TILES BUILD MODEL [MODEL ...]

Arguments as face_report.py's (MODEL is NAME=FILE or NAME=builtin). Every
input is validation data (splits.py):
  pasted   validation caltech faces pasted into validation scenes, six per
           picture, side 24 to 72 (face_report.py's calibration pictures,
           which also give each detector's framing);
  small    validation lfw-expressions faces in 92 x 112 frames padded by
           56 pixels of edge replication (the shape of a padded ORL
           picture), the face square 55, 75 or 100 pixels: faces larger
           than the first windows the engine's small-picture search tries;
  voc9     the 4 photos (18 boxes) outside voc9's testing split;
  scenes   false positives per validation scene (no faces pasted);
  sizes    the share of a quarter of the validation faces' windows the
           cascade accepts when the window is SIZE_FACTORS times the face
           square about its centre (face_windows): a model that accepts
           windows well under its faces' size reports a small picture's or
           a photo's face at that size.
Prints two lines per model.
"""
import os
import random
import sys

import cv2

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import face_report  # noqa: E402
import face_tiles  # noqa: E402
import splits  # noqa: E402

SMALL_SIDES = (55, 75, 100)
SIZE_FACTORS = (0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.45)
LFW_SQUARE = (50.3, 7.0, 13.1)  # median face square of the 64 x 64 tiles


def small_pictures(data, work, count=150):
    atlas = cv2.imread(os.path.join(data, "faces/lfw-expressions/lfw64.jpg"), cv2.IMREAD_GRAYSCALE)
    rows = [r for r, s in splits.rows(data, "lfw-expressions") if s == "validation"]
    random.Random(5).shuffle(rows)
    pics = []
    for i, r in enumerate(rows[:count * len(SMALL_SIDES)]):
        side = SMALL_SIDES[i % len(SMALL_SIDES)]
        k = int(r["tile"])
        tile = atlas[64 * (k // 100):64 * (k // 100) + 64, 64 * (k % 100):64 * (k % 100) + 64]
        f = side / LFW_SQUARE[0]
        big = cv2.resize(tile, None, fx=f, fy=f, interpolation=cv2.INTER_LINEAR)
        fx, fy = LFW_SQUARE[1] * f, LFW_SQUARE[2] * f
        x0, y0 = int(round(fx + side / 2 - 46)), int(round(fy + side / 2 - 56))
        pad = 128
        frame = cv2.copyMakeBorder(big, pad, pad, pad, pad, cv2.BORDER_REPLICATE)
        frame = frame[y0 + pad:y0 + pad + 112, x0 + pad:x0 + pad + 92]
        img = cv2.copyMakeBorder(frame, 56, 56, 56, 56, cv2.BORDER_REPLICATE)
        path = os.path.join(work, "small_%d_%05d.pgm" % (side, k))
        cv2.imwrite(path, img)
        pics.append((path, [(fx - x0 + 56, fy - y0 + 56, float(side), float(side))]))
    return pics


def voc9_rest(data, work):
    held = [p for p, _ in face_report.voc9_test(data, work)]
    pics = {}
    for line in open(os.path.join(data, "eval/voc9/boxes.txt")):
        name, x, y, w, h = line.split()
        path = os.path.join(work, "voc9_" + name.replace(".jpg", ".pgm"))
        if path not in held:
            pics.setdefault(name, []).append((float(x), float(y), float(w), float(h)))
    out = []
    for name, boxes in sorted(pics.items()):
        path = os.path.join(work, "voc9_" + name.replace(".jpg", ".pgm"))
        cv2.imwrite(path, cv2.imread(os.path.join(data, "eval/voc9", name), cv2.IMREAD_GRAYSCALE))
        out.append((path, boxes))
    return out


def sized_windows(data, work):
    """One tile file per size factor, the same faces and jitter in each."""
    files = {u: open(os.path.join(work, "sized_%.2f.bin" % u), "wb") for u in SIZE_FACTORS}
    for f in files.values():
        f.write(b"FTL1")
    rng = random.Random(3)
    n = 0
    for name, split, crop, sim in face_tiles.faces(data):
        if split != "validation":
            continue
        n += 1
        if n % 4:
            continue
        side = rng.choice(face_tiles.SIDES)
        for u in SIZE_FACTORS:
            state = rng.getstate()
            tile = face_tiles.render(crop, sim, side, False, rng, (u, 0.0, 0.0))
            rng.setstate(state)
            files[u].write(bytes([side, 1, face_tiles.SET_CODES[name]]) + tile.tobytes())
        rng.random()
    for f in files.values():
        f.close()
    return {u: f.name for u, f in files.items()}


def recall(pics, found):
    f = t = 0
    for p, truth in pics:
        got, _ = face_report.match(truth, found[p])
        f += got
        t += len(truth)
    return f, t


def main():
    data, tiles, build = sys.argv[1:4]
    models = [m.split("=", 1) for m in sys.argv[4:]]
    work = face_report.tempfile.mkdtemp(prefix="face_tune_")
    pasted, scenes = face_report.pasted_pictures(data, tiles, work, random.Random(18), "validation")
    small = small_pictures(data, work)
    voc = voc9_rest(data, work)
    sized = sized_windows(data, work)
    paths = [p for p, _ in pasted] + [p for p, _ in small] + [p for p, _ in voc] + scenes
    for name, model in models:
        raw = face_report.engine_boxes(build, model, paths, work)
        cal = face_report.calibration(pasted, raw)
        found = face_report.mapped(raw, cal)
        fp, tp = recall(pasted, found)
        cells = ["pasted %.3f (%d/%d)" % (fp / tp, fp, tp)]
        sf = st = 0
        for side in SMALL_SIDES:
            f, t = recall([s for s in small if "small_%d_" % side in s[0]], found)
            sf, st = sf + f, st + t
            cells.append("small %d %.3f" % (side, f / t))
        vf, vt = recall(voc, found)
        cells.append("| voc9 %d/%d" % (vf, vt))
        false = sum(len(found[p]) for p in scenes)
        print("%-14s %s | small %.3f | fp/scene %.2f (%d in %d) | framing %.2f" % (
            name, " ".join(cells), sf / st, false / len(scenes), false, len(scenes), cal[0]),
            flush=True)
        shares = []
        for u in SIZE_FACTORS:
            r = face_report.subprocess.run(
                [os.path.join(build, "tools/cascade_trainer/face_windows"), model, sized[u]],
                check=True, capture_output=True, text=True).stdout.split()
            shares.append("%.2f: %s" % (u, r[5]))
        print("%-14s windows accepted by size factor %s" % (name, ", ".join(shares)), flush=True)


if __name__ == "__main__":
    main()
