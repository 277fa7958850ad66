#!/usr/bin/python3
"""Writes the windows of the face model's agreement check with OpenCV's
verdict on each (see face_windows.py for how windows are framed and
opencv_verdicts.py for how the rejection stage is found):

    /usr/bin/python3 tools/face_model/agreement_windows.py --out FILE \
        [--data DIR] [--faces-per-set N] [--scenes-per-image M]

File layout (little-endian): "QMFW", version 1, face window count, scene
window count, OpenCV's stage count (u32 each); then per window (faces
first) 400 grey bytes, row by row, and one byte: the first stage OpenCV
rejects it at, or the stage count when it passes them all.

The windows are derived from the face and scene data and are written to
the build folder only. Without OpenCV's Python module or the data nothing
is written and the script says why (exit status 0: the test then skips).
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--data")
    ap.add_argument("--faces-per-set", type=int, default=0, help="0: every face")
    ap.add_argument("--scenes-per-image", type=int, default=200)
    args = ap.parse_args()
    if os.path.exists(args.out):
        os.remove(args.out)
    try:
        import cv2  # noqa: F401
        import numpy  # noqa: F401
    except ImportError as e:
        print("agreement windows not made: %s (install python3-opencv and python3-numpy)" % e)
        return 0
    import face_windows
    import opencv_verdicts
    root = face_windows.data_dir(args.data)
    if not os.path.isdir(os.path.join(root, "faces")) or not os.path.isdir(os.path.join(root, "scenes")):
        print("agreement windows not made: no face and scene data in %s" % root)
        return 0
    limit = args.faces_per_set or None
    faces = face_windows.face_windows(root, limit)
    scenes = face_windows.scene_windows(root, args.scenes_per_image)
    cv = opencv_verdicts.OpenCVCascades()
    tmp = args.out + ".part"
    with open(tmp, "wb") as f:
        f.write(b"QMFW" + struct.pack("<4I", 1, len(faces), len(scenes), cv.count))
        for w in faces + scenes:
            assert w.shape == (20, 20)
            f.write(w.tobytes() + bytes([cv.stage(w)]))
    os.replace(tmp, args.out)
    print("%s: %d face and %d scene windows" % (args.out, len(faces), len(scenes)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
