"""What the face engine's reference tools share: OpenCV's frontal cascade
(haarcascade_frontalface_alt.xml, the cascade the built-in model was
converted from) with the detection settings they compare at (scale step
1.1, 3 neighbours, minimum 20 pixels), and the command line of a tool that
reads the face data and writes a fixture of the repository.
"""
import argparse
import os

import cv2

CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def load_cascade():
    return cv2.CascadeClassifier(CASCADE)


def detect(cascade, grey):
    """The faces found, as (x, y, w, h) tuples of ints."""
    found = cascade.detectMultiScale(grey, scaleFactor=1.1, minNeighbors=3, minSize=(20, 20))
    return [tuple(int(v) for v in r) for r in found]


def data_arguments(out=None):
    """--data (the face data folder beside the repository by default) and,
    given a fixture path relative to the repository, --out."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default=os.path.join(ROOT, "..", "shared", "data"))
    if out:
        ap.add_argument("--out", default=os.path.join(ROOT, out))
    return ap.parse_args()
