#!/usr/bin/python3
"""OpenCV's detections on the face data's eval/voc9 photos, the reference
the face engine's photo test reports its recall and false positives beside:
writes tests/face/fixtures/engine/voc9_opencv.txt, one line per detection
("photo x y w h"), from detectMultiScale with the cascade the built-in model
was converted from (haarcascade_frontalface_alt.xml), scale step 1.1,
3 neighbours, minimum 20 pixels, on the photo's grey image
(0.299 R + 0.587 G + 0.114 B).

    /usr/bin/python3 tools/face_engine/voc9_opencv.py [--data DIR]
"""
import argparse
import os

import cv2

CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default=os.path.join(root, "..", "shared", "data"))
    ap.add_argument("--out", default=os.path.join(root, "tests/face/fixtures/engine/voc9_opencv.txt"))
    args = ap.parse_args()
    cascade = cv2.CascadeClassifier(CASCADE)
    folder = os.path.join(args.data, "eval", "voc9")
    lines = []
    for name in sorted(f for f in os.listdir(folder) if f.endswith(".jpg")):
        grey = cv2.cvtColor(cv2.imread(os.path.join(folder, name)), cv2.COLOR_BGR2GRAY)
        found = cascade.detectMultiScale(grey, scaleFactor=1.1, minNeighbors=3, minSize=(20, 20))
        for x, y, w, h in found:
            lines.append("%s %d %d %d %d" % (name, x, y, w, h))
    with open(args.out, "w") as out:
        out.write("# Made by tools/face_engine/voc9_opencv.py: OpenCV 4.6 detectMultiScale,\n"
                  "# haarcascade_frontalface_alt.xml, scale 1.1, 3 neighbours, min 20 px.\n")
        out.write("\n".join(lines) + "\n")
    print("%d detections" % len(lines))


if __name__ == "__main__":
    main()
