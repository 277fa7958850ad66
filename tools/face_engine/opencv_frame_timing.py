#!/usr/bin/python3
"""OpenCV's side of bench/face_engine_bench.cpp, run by hand: times
detectMultiScale with haarcascade_frontalface_alt.xml (the cascade the
face tests' converted model comes from), single thread, on the VGA frame the
benchmark wrote (face_engine_frame.pgm in its working folder), at the
engine's smallest face (80 pixels: 20 detection pixels at zoom 4) and at
its scale step 1.2 (and OpenCV's usual 1.1), and prints the faces found and
the ratios to the engine's times when given.

    cd build/host/bench && ./face_engine_bench
    /usr/bin/python3 ../../../tools/face_engine/opencv_frame_timing.py \\
        [--frame face_engine_frame.pgm] [--full MS] [--tracking MS] [--still MS]
"""
import argparse
import time

import cv2

from opencv_reference import load_cascade


def timed(cascade, grey, step, runs=30):
    times = []
    found = []
    for _ in range(runs):
        t0 = time.perf_counter()
        found = cascade.detectMultiScale(grey, scaleFactor=step, minNeighbors=3, minSize=(80, 80))
        times.append(time.perf_counter() - t0)
    times.sort()
    return times[len(times) // 2] * 1000.0, len(found)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--frame", default="face_engine_frame.pgm")
    ap.add_argument("--full", type=float, help="engine full-detection frame, ms")
    ap.add_argument("--tracking", type=float, help="engine tracking frame, ms")
    ap.add_argument("--still", type=float, help="engine still-image detection, ms")
    args = ap.parse_args()
    cv2.setNumThreads(1)
    grey = cv2.imread(args.frame, cv2.IMREAD_GRAYSCALE)
    if grey is None:
        raise SystemExit("%s not found: run face_engine_bench first" % args.frame)
    cascade = load_cascade()
    for step in (1.2, 1.1):
        ms, faces = timed(cascade, grey, step)
        line = "OpenCV detectMultiScale step %.1f: %.2f ms, %d faces" % (step, ms, faces)
        for name, value in (("full", args.full), ("tracking", args.tracking),
                            ("still", args.still)):
            if value:
                line += "; engine %s frame %.3f ms = %.1fx faster" % (name, value, ms / value)
        print(line)


if __name__ == "__main__":
    main()
