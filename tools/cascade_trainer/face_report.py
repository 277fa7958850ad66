#!/usr/bin/python3
"""The face model report: recall and false positives of face models
through the face engine's still-image detection, beside OpenCV's
detectMultiScale on the same grey images.

    face_report.py DATA TILES BUILD OUT.md MODEL [MODEL ...]

DATA the face data, TILES face_tiles.py's output, BUILD a build folder
holding tools/cascade_trainer/face_detect and face_windows; each MODEL is
NAME=FILE (a model table) or NAME=builtin. Writes the table to OUT.md.

Held-out inputs (splits.py):
  pasted   every held-out caltech face pasted into the held-out scenes,
           six per picture, side 24 to 72 pixels (the whole 36 x 36 crop
           resized so its face square has that side); the truth box is the
           face square (eye centres at (5.5, 5.0) and (14.5, 5.0) of 20);
  yale, orl  the whole sets, with the boxes of yale_orl_boxes.txt (made
           by tools/face_boxes/, framed the same way), when present; each
           picture padded by edge replication by half its longer side on
           every edge (their faces fill the picture; the engine's scans
           keep a margin); ORL also enlarged 2x after the padding ("orl
           2x"; at its own size the engine reports squares about 0.6 to 0.7
           of its faces, for every model), pooled apart;
  voc9     the testing split's 5 photos and 25 boxes (eyebrows to chin).
Each detector frames a face its own way (the engine reports a square
about 1.4 times its window); its boxes are mapped to face squares by its
median size ratio and centre shift against the truth boxes of the
validation pictures (validation caltech faces pasted into validation
scenes, made as above), and a face is found when a mapped detection has
IoU >= 0.5 with its box (each detection counts once). False positives: detections on the held-out
scenes as they are (no faces pasted), per scene.
"""
import math
import os
import random
import subprocess
import sys
import tempfile

import cv2
import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import face_tiles  # noqa: E402
import splits  # noqa: E402

HEADER = """# Face model report

Made by tools/cascade_trainer/face_report.py (see its header for the inputs):
held-out faces through the face engine's still-image detection (an engine at
each picture's size, largest face scale) for each model, and OpenCV's
detectMultiScale (scale 1.1, 3 neighbours, 20 px minimum) on the same grey
pictures. Recall: IoU >= 0.5 with the face square after each detector's box
is mapped to a face square by its median framing on validation pictures.
False positives: detections on the 55 held-out scenes without faces.

"""

OPENCV = {"opencv alt": "haarcascade_frontalface_alt.xml",
          "opencv default": "haarcascade_frontalface_default.xml"}
CASCADES = "/usr/share/opencv4/haarcascades/"


def iou(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    ix = max(0.0, min(ax + aw, bx + bw) - max(ax, bx))
    iy = max(0.0, min(ay + ah, by + bh) - max(ay, by))
    inter = ix * iy
    return inter / (aw * ah + bw * bh - inter) if inter > 0 else 0.0


def match(truth, found):
    """Greedy by IoU: (faces found, detections left over)."""
    pairs = sorted(((iou(t, f), i, j) for i, t in enumerate(truth) for j, f in enumerate(found)),
                   reverse=True)
    ti, fj = set(), set()
    for v, i, j in pairs:
        if v < 0.5:
            break
        if i in ti or j in fj:
            continue
        ti.add(i)
        fj.add(j)
    return len(ti), len(found) - len(fj)


def calibration(pics, found):
    """Median (size ratio, x shift, y shift) of detections near truth
    boxes: detection side over truth side, centre offsets over the
    detection side."""
    r, dx, dy = [], [], []
    for p, truth in pics:
        for t in truth:
            tcx, tcy = t[0] + t[2] / 2, t[1] + t[3] / 2
            for f in found[p]:
                fcx, fcy = f[0] + f[2] / 2, f[1] + f[3] / 2
                if abs(fcx - tcx) < t[2] / 2 and abs(fcy - tcy) < t[2] / 2 and \
                        0.5 < f[2] / t[2] < 3:
                    r.append(f[2] / t[2])
                    dx.append((fcx - tcx) / f[2])
                    dy.append((fcy - tcy) / f[2])
                    break
    if not r:
        return 1.0, 0.0, 0.0
    return float(np.median(r)), float(np.median(dx)), float(np.median(dy))


def mapped(found, cal):
    r, dx, dy = cal
    out = {}
    for p, boxes in found.items():
        out[p] = []
        for x, y, w, h in boxes:
            cx, cy = x + w / 2 - dx * w, y + h / 2 - dy * w
            s = w / r
            out[p].append((cx - s / 2, cy - s / 2, s, s))
    return out


def caltech_faces(data, which):
    pgm = open(os.path.join(data, "faces/caltech/caltech36.pgm"), "rb").read()
    head = pgm.index(b"255\n") + 4
    out = []
    for r, split in splits.rows(data, "caltech"):
        if split != which:
            continue
        k = int(r["tile"])
        crop = np.frombuffer(pgm, np.uint8, 36 * 36, head + k * 36 * 36).reshape(36, 36)
        a, b, tx, ty = face_tiles.eyes_to_window((float(r["leye_x"]), float(r["leye_y"])),
                                                 (float(r["reye_x"]), float(r["reye_y"])))
        # The face square in crop coordinates: the window's inverse image
        # (its rotation ignored: the eyes are near level).
        s = 1.0 / math.hypot(a, b)
        cx, cy = 10.0, 10.0
        # invert w = R c + t at the window centre
        det = a * a + b * b
        x = (a * (cx - tx) + b * (cy - ty)) / det
        y = (-b * (cx - tx) + a * (cy - ty)) / det
        out.append((crop, (x - 10 * s, y - 10 * s, 20 * s)))
    return out


def pasted_pictures(data, tiles, work, rng, which):
    scenes = sorted(f for f in os.listdir(os.path.join(tiles, "scenes-" + which))
                    if f.endswith(".pgm") and "@" not in f)
    faces = caltech_faces(data, which)
    rng.shuffle(faces)
    pics, clean = [], []
    for f in scenes:
        clean.append(os.path.join(tiles, "scenes-" + which, f))
    i, n = 0, 0
    while i < len(faces):
        base = cv2.imread(clean[n % len(clean)], cv2.IMREAD_GRAYSCALE)
        h, w = base.shape
        boxes, tries = [], 0
        while len(boxes) < 6 and i < len(faces) and tries < 200:
            tries += 1
            crop, (fx, fy, fs) = faces[i]
            side = rng.uniform(24, 72)
            f = side / fs
            cw = 36 * f
            if cw + 2 > min(w, h):
                continue
            px, py = rng.uniform(0, w - cw), rng.uniform(0, h - cw)
            box = (px + fx * f, py + fy * f, side, side)
            if any(iou((px, py, cw, cw), (b[4], b[5], b[6], b[6])) > 0 for b in boxes):
                continue
            boxes.append(box + (px, py, cw))
            x0, y0, size = int(round(px)), int(round(py)), int(round(cw))
            base[y0:y0 + size, x0:x0 + size] = cv2.resize(crop, (size, size),
                                                         interpolation=cv2.INTER_LINEAR)
            i += 1
        if not boxes:
            i += 1
            continue
        path = os.path.join(work, "%s_pasted_%03d.pgm" % (which, n))
        cv2.imwrite(path, base)
        pics.append((path, [b[:4] for b in boxes]))
        n += 1
    return pics, clean


def voc9_test(data, work):
    pics = {}
    for line in open(os.path.join(data, "eval/voc9/boxes.txt")):
        name, x, y, w, h = line.split()
        if not name.startswith(("2008_002470", "2008_002506", "2008_004176", "2008_007676",
                                "2009_004587")):
            continue
        pics.setdefault(name, []).append((float(x), float(y), float(w), float(h)))
    out = []
    for name, boxes in sorted(pics.items()):
        img = cv2.imread(os.path.join(data, "eval/voc9", name), cv2.IMREAD_GRAYSCALE)
        path = os.path.join(work, "voc9_" + name.replace(".jpg", ".pgm"))
        cv2.imwrite(path, img)
        out.append((path, boxes))
    return out


def yale_orl(data, work, boxes_file):
    if not os.path.exists(boxes_file):
        return {}
    sets = {}
    for line in open(boxes_file):
        if line.startswith("#") or not line.strip():
            continue
        name, x, y, s = line.split()
        setname = name.split("/")[0]
        src = os.path.join(data, "faces", name)
        # The Yale files are GIFs without an extension.
        img = np.array(Image.open(src).convert("L"))
        pad = max(img.shape) // 2
        img = cv2.copyMakeBorder(img, pad, pad, pad, pad, cv2.BORDER_REPLICATE)
        path = os.path.join(work, name.replace("/", "_") + ".pgm")
        cv2.imwrite(path, img)
        sets.setdefault(setname, []).append(
            (path, [(float(x) + pad, float(y) + pad, float(s), float(s))]))
        if setname == "orl":
            big = cv2.resize(img, None, fx=2, fy=2, interpolation=cv2.INTER_LINEAR)
            path2 = path[:-4] + "_2x.pgm"
            cv2.imwrite(path2, big)
            sets.setdefault("orl 2x", []).append(
                (path2, [(2 * (float(x) + pad), 2 * (float(y) + pad), 2 * float(s), 2 * float(s))]))
    return sets


def engine_boxes(build, model, paths, work):
    lst = os.path.join(work, "list.txt")
    out = os.path.join(work, "found.txt")
    with open(lst, "w") as f:
        f.write("\n".join(paths) + "\n")
    subprocess.run([os.path.join(build, "tools/cascade_trainer/face_detect"), model, lst, out],
                   check=True, stderr=subprocess.DEVNULL)
    found = {p: [] for p in paths}
    for line in open(out):
        p, x, y, w, h = line.rsplit(" ", 4)
        found[p].append((float(x), float(y), float(w), float(h)))
    return found


def opencv_boxes(xml, paths):
    c = cv2.CascadeClassifier(CASCADES + xml)
    found = {}
    for p in paths:
        g = cv2.imread(p, cv2.IMREAD_GRAYSCALE)
        r = c.detectMultiScale(g, scaleFactor=1.1, minNeighbors=3, minSize=(20, 20))
        found[p] = [tuple(map(float, b)) for b in r]
    return found


def main():
    data, tiles, build, out_md = sys.argv[1:5]
    models = [m.split("=", 1) for m in sys.argv[5:]]
    rng = random.Random(17)
    work = tempfile.mkdtemp(prefix="face_report_")
    pasted, clean = pasted_pictures(data, tiles, work, rng, "heldout")
    calib, _ = pasted_pictures(data, tiles, work, random.Random(18), "validation")
    calib_paths = [p for p, _ in calib]
    sets = {"pasted caltech": pasted}
    here = os.path.dirname(os.path.abspath(__file__))
    sets.update(yale_orl(data, work, os.path.join(here, "..", "face_boxes", "yale_orl_boxes.txt")))
    sets["voc9 testing"] = voc9_test(data, work)
    all_paths = [p for s in sets.values() for p, _ in s] + clean + calib_paths

    detectors = []
    for name, model in models:
        detectors.append((name, engine_boxes(build, model, all_paths, work)))
    for name, xml in OPENCV.items():
        detectors.append((name, opencv_boxes(xml, all_paths)))

    names = list(sets)
    lines = ["| detector | " + " | ".join("%s recall" % n for n in names) +
             " | pooled recall | pooled, orl 2x | false positives per scene |",
             "|---|" + "---|" * (len(names) + 3)]
    summary = {}
    framing = []
    for dname, raw in detectors:
        cal = calibration(calib, raw)
        framing.append("| %s | %.2f | %+.2f | %+.2f |" % ((dname,) + cal))
        found = mapped(raw, cal)
        cells, tf, tn, af, an = [], 0, 0, 0, 0
        for n in names:
            f = t = 0
            for p, truth in sets[n]:
                got, _ = match(truth, found[p])
                f += got
                t += len(truth)
            cells.append("%.3f (%d/%d)" % (f / max(t, 1), f, t))
            if n != "orl 2x":
                tf += f
                tn += t
            if n != "orl":
                af += f
                an += t
        fp = sum(len(found[p]) for p in clean)
        summary[dname] = (tf / max(tn, 1), fp / len(clean))
        lines.append("| %s | %s | %.3f (%d/%d) | %.3f (%d/%d) | %.2f (%d in %d) |" % (
            dname, " | ".join(cells), tf / max(tn, 1), tf, tn, af / max(an, 1), af, an,
            fp / len(clean), fp, len(clean)))

    lines.append("")
    lines.append("| detector | box side / face square side | centre shift x | centre shift y |")
    lines.append("|---|---|---|---|")
    lines.extend(framing)
    lines.append("")
    lines.append("| model | held-out face windows passing the six-segment test | "
                 "accepted by the cascade | both |")
    lines.append("|---|---|---|---|")
    for name, model in models:
        r = subprocess.run([os.path.join(build, "tools/cascade_trainer/face_windows"), model,
                            os.path.join(tiles, "faces-heldout.bin")],
                           check=True, capture_output=True, text=True).stdout.split()
        lines.append("| %s | %s | %s | %s |" % (name, r[3], r[5], r[7]))
    text = HEADER + "\n".join(lines) + "\n"
    open(out_md, "w").write(text)
    print(text)
    for k, (r, fp) in summary.items():
        print("%-16s pooled recall %.3f, false positives per scene %.2f" % (k, r, fp))


if __name__ == "__main__":
    main()
