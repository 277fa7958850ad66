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
import os

import cv2

from opencv_reference import data_arguments, detect, load_cascade


def main():
    args = data_arguments("tests/face/fixtures/engine/voc9_opencv.txt")
    cascade = load_cascade()
    folder = os.path.join(args.data, "eval", "voc9")
    lines = []
    for name in sorted(f for f in os.listdir(folder) if f.endswith(".jpg")):
        grey = cv2.cvtColor(cv2.imread(os.path.join(folder, name)), cv2.COLOR_BGR2GRAY)
        for x, y, w, h in detect(cascade, grey):
            lines.append("%s %d %d %d %d" % (name, x, y, w, h))
    with open(args.out, "w") as out:
        out.write("# Made by tools/face_engine/voc9_opencv.py: OpenCV 4.6 detectMultiScale,\n"
                  "# haarcascade_frontalface_alt.xml, scale 1.1, 3 neighbours, min 20 px.\n")
        out.write("\n".join(lines) + "\n")
    print("%d detections" % len(lines))


if __name__ == "__main__":
    main()
