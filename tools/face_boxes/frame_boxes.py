#!/usr/bin/python3
"""Turns dlib_landmarks' eye centres into face boxes: the square whose 20 x
20 grid has the eye centres at (5.5, 5.0) and (14.5, 5.0) (side 20 / 9 of
the eye distance, the eyes' midpoint at (10, 5) of 20; the roll ignored).

    frame_boxes.py WORK < EYES > BOXES

BOXES: "SET/FILE x y side" (top-left corner in continuous pixel
coordinates), one line per face found.
"""
import math
import os
import sys

work = sys.argv[1]
print("# set/file x y side: face squares from dlib 19.24's 68-point landmarks"
      " (tools/face_boxes/make_boxes.sh)")
missed = 0
for line in sys.stdin:
    parts = line.split()
    name = os.path.basename(parts[0])[:-4]
    setname, rest = name.split("_", 1)
    rel = setname + "/" + rest.replace("_", "/", 1) if setname == "orl" else setname + "/" + rest
    if parts[1] == "-":
        missed += 1
        print("# %s: no face found" % rel)
        continue
    lx, ly, rx, ry = map(float, parts[1:5])
    d = math.hypot(rx - lx, ry - ly)
    side = 20.0 * d / 9.0
    cx, cy = (lx + rx) / 2, (ly + ry) / 2
    print("%s %.1f %.1f %.1f" % (rel, cx - side / 2, cy - side * 5.0 / 20.0, side))
sys.stderr.write("%d images without a face\n" % missed)
