#!/usr/bin/python3
"""Measures where OpenCV's frontal cascade (haarcascade_frontalface_alt.xml)
frames a GENKI-4K tile: the set's crops are that detector's boxes resized to
64 x 64, and the end-to-end tests compare the engine's faces with the same
framing (enginetest::TileFaceBox, BOX_* of pick_data.py).

Each of the first 40 near-frontal tiles is pasted at 64, 80 and 96 pixels
into two places of the first face-free scene; the box found around the tile
is taken relative to the pasted tile. Prints the median corner and side in
tile pixels (measured: 2.0, 1.6, side 60.0; the test square of the eye
distance alone, 5.4, 11.7, side 52.7, lies 6 pixels too low and is 13 %
smaller than the detector's box).

    /usr/bin/python3 tools/face_engine/genki_framing.py [--data DIR]
"""
import os
import tarfile

import cv2
import numpy as np

from opencv_reference import data_arguments, detect, load_cascade


def main():
    args = data_arguments()
    cascade = load_cascade()
    scene = cv2.imread(os.path.join(args.data, "scenes/nonface/11707.jpg"), cv2.IMREAD_GRAYSCALE)
    scene = cv2.resize(scene, (320, 240), interpolation=cv2.INTER_AREA)
    labels = [line.rstrip("\n").split("\t")
              for line in open(os.path.join(args.data, "faces/genki4k/labels.tsv"))][1:]
    boxes, tiles = [], 0
    with tarfile.open(os.path.join(args.data, "faces/genki4k/genki4k.tar")) as tar:
        for row in labels:
            if max(abs(float(v)) for v in row[3:6]) >= 0.12:
                continue
            data = tar.extractfile(row[0]).read()
            tile = cv2.imdecode(np.frombuffer(data, np.uint8), cv2.IMREAD_GRAYSCALE)
            for n in (64, 80, 96):
                big = cv2.resize(tile, (n, n), interpolation=cv2.INTER_LINEAR)
                for ox, oy in ((60, 40), (150, 90)):
                    pic = scene.copy()
                    pic[oy:oy + n, ox:ox + n] = big
                    for x, y, w, _ in detect(cascade, pic):
                        if abs(x + w / 2 - ox - n / 2) < n / 4 and abs(y + w / 2 - oy - n / 2) < n / 4:
                            boxes.append(((x - ox) / n, (y - oy) / n, w / n))
            tiles += 1
            if tiles == 40:
                break
    x, y, side = np.median(np.array(boxes), axis=0) * 64
    print("%d tiles, %d boxes: framing square at (%.1f, %.1f), side %.1f of a 64-pixel tile"
          % (tiles, len(boxes), x, y, side))


if __name__ == "__main__":
    main()
