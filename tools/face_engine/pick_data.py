#!/usr/bin/python3
"""Chooses the face data the face engine's end-to-end tests compose their
frames from, and writes the names (never the data) to
tests/face/fixtures/engine/data_picks.txt:

  scene <path>   face-free scenes on which OpenCV's frontal cascade
                 (haarcascade_frontalface_alt.xml, the cascade the built-in
                 model was converted from) finds nothing at 320x240 or
                 800x600, scale step 1.1, 3 neighbours, minimum 20 pixels;
  face <member>  the first sixteen near-frontal GENKI-4K crops (|yaw|, |pitch|,
                 |roll| below 0.12 rad) that the same cascade finds when pasted
                 into the first scene as the tests paste them (face box side
                 56 in a 320x240 frame).

The face box of a tile is the set's framing: each crop is the box of OpenCV's
frontal detector, and on the pasted tiles that detector frames the face at
(2.0, 1.6), side 60.0 of the 64-pixel tile (tools/face_engine/genki_framing.py).

    /usr/bin/python3 tools/face_engine/pick_data.py [--data DIR]
"""
import os
import tarfile

import cv2
import numpy as np

from opencv_reference import data_arguments, detect, load_cascade

# The face box of a GENKI tile (64 x 64) as OpenCV's frontal cascade frames it.
BOX_X, BOX_Y, BOX_SIDE = 2.0, 1.6, 60.0


def iou(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    iw = max(0, min(ax + aw, bx + bw) - max(ax, bx))
    ih = max(0, min(ay + ah, by + bh) - max(ay, by))
    inter = iw * ih
    return inter / float(aw * ah + bw * bh - inter)


def paste(scene_rgb, tile_rgb, x, y, side):
    z = side / BOX_SIDE
    n = int(round(64 * z))
    big = cv2.resize(tile_rgb, (n, n), interpolation=cv2.INTER_LINEAR)
    ox, oy = int(round(x - BOX_X * z)), int(round(y - BOX_Y * z))
    out = scene_rgb.copy()
    h, w = out.shape[:2]
    x0, y0 = max(ox, 0), max(oy, 0)
    x1, y1 = min(ox + n, w), min(oy + n, h)
    out[y0:y1, x0:x1] = big[y0 - oy:y1 - oy, x0 - ox:x1 - ox]
    return out


def main():
    args = data_arguments("tests/face/fixtures/engine/data_picks.txt")
    cascade = load_cascade()

    scenes = []
    for folder in ("nonface", "urban100"):
        picked = 0
        for name in sorted(os.listdir(os.path.join(args.data, "scenes", folder))):
            if picked == 3:
                break
            grey = cv2.imread(os.path.join(args.data, "scenes", folder, name), cv2.IMREAD_GRAYSCALE)
            if grey is None or min(grey.shape) < 240:
                continue
            ok = all(not detect(cascade, cv2.resize(grey, size, interpolation=cv2.INTER_AREA))
                     for size in ((320, 240), (800, 600)))
            if ok:
                scenes.append("scenes/%s/%s" % (folder, os.path.splitext(name)[0]))
                picked += 1

    first = cv2.imread(os.path.join(args.data, scenes[0] + ".jpg"), cv2.IMREAD_GRAYSCALE)
    first = cv2.cvtColor(cv2.resize(first, (320, 240), interpolation=cv2.INTER_AREA),
                         cv2.COLOR_GRAY2RGB)
    labels = [line.rstrip("\n").split("\t")
              for line in open(os.path.join(args.data, "faces/genki4k/labels.tsv"))][1:]
    faces = []
    with tarfile.open(os.path.join(args.data, "faces/genki4k/genki4k.tar")) as tar:
        for row in labels:
            name, yaw, pitch, roll = row[0], float(row[3]), float(row[4]), float(row[5])
            if max(abs(yaw), abs(pitch), abs(roll)) >= 0.12:
                continue
            data = tar.extractfile(name).read()
            tile = cv2.imdecode(np.frombuffer(data, np.uint8), cv2.IMREAD_COLOR)
            if tile is None or tile.shape[:2] != (64, 64):
                continue
            tile = cv2.cvtColor(tile, cv2.COLOR_BGR2RGB)
            frame = paste(first, tile, 132, 92, 56)
            found = detect(cascade, cv2.cvtColor(frame, cv2.COLOR_RGB2GRAY))
            if any(iou(f, (132, 92, 56, 56)) >= 0.5 for f in found):
                faces.append(name)
            if len(faces) >= 16:
                break

    with open(args.out, "w") as out:
        out.write("# Made by tools/face_engine/pick_data.py: names of the face data the\n"
                  "# face engine tests compose their frames from (the data stays outside).\n")
        for s in scenes:
            out.write("scene %s\n" % s)
        for f in faces:
            out.write("face %s\n" % f)
    print("%d scenes, %d faces" % (len(scenes), len(faces)))


if __name__ == "__main__":
    main()
