#!/usr/bin/python3
"""OpenCV's side of bench/face_classifier_bench.cpp, run by hand: the
same grey photos (the first 8 urban100 scenes) scanned at scale 1.0 by
detectMultiScale with haarcascade_frontalface_alt.xml, minSize = maxSize =
20x20, no grouping, one thread.

    /usr/bin/python3 tools/face_model/opencv_scan_timing.py [--data DIR]

At scale 1.0 OpenCV visits every second column of every second row, so
it reports two rates: windows it evaluated per second, and positions of
the photo covered per second (every position, as the library's benchmark
counts them). Compare the first with the benchmark's windows_per_s.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def main():
    import cv2
    import face_windows
    import haar_xml
    ap = argparse.ArgumentParser()
    ap.add_argument("--data")
    ap.add_argument("--seconds", type=float, default=3.0)
    args = ap.parse_args()
    root = face_windows.data_dir(args.data)
    d = os.path.join(root, "scenes", "urban100")
    paths = sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".jpg"))[:8]
    photos = [cv2.imread(p, cv2.IMREAD_GRAYSCALE) for p in paths]
    cv2.setNumThreads(1)
    cc = cv2.CascadeClassifier(haar_xml.DEFAULT_CASCADE)
    evaluated = sum(((w - 20 + 1) // 2) * ((h - 20 + 1) // 2) for h, w in (p.shape for p in photos))
    positions = sum((w - 19) * (h - 19) for h, w in (p.shape for p in photos))
    rounds, start, hits = 0, time.perf_counter(), 0
    while True:
        for p in photos:
            hits += len(cc.detectMultiScale(p, scaleFactor=1.1, minNeighbors=0,
                                            minSize=(20, 20), maxSize=(20, 20)))
        rounds += 1
        elapsed = time.perf_counter() - start
        if elapsed >= args.seconds:
            break
    print("%d photos, %d rounds in %.2f s, %d hits per round" % (len(photos), rounds, elapsed,
                                                               hits // rounds))
    print("OpenCV windows evaluated per second: %.4g" % (evaluated * rounds / elapsed))
    print("OpenCV photo positions per second:   %.4g" % (positions * rounds / elapsed))


if __name__ == "__main__":
    main()
