"""20x20 grey windows for checking the face model against OpenCV.

Face windows are framed as OpenCV's frontal cascade frames the faces it
finds: a square of 2.5 eye distances centred 0.29 eye distances below the
eyes' midpoint (measured by running haarcascade_frontalface_alt.xml over
Caltech WebFaces crops enlarged 4x and relating the detection boxes to the
crops' hand-marked eyes; median over 1,281 faces). Caltech crops use their
own eye marks; the LFW and GENKI crops, which come aligned, use the median
eye positions given in the data's README.

Scene windows are squares of random position and size (20 to 160 pixels)
in the face-free scenes, from a fixed seed.

Every window is resized to 20x20 with area averaging. The data folder is
found with --data, the QM_DATA_DIR environment variable or ../shared/data
beside the source tree.
"""
import csv
import io
import os
import tarfile

import numpy as np

SIDE_PER_EYE = 2.5      # box side / eye distance
DROP_PER_EYE = 0.29     # box centre below the eyes' midpoint / eye distance

# median eye positions (image left, image right) of the aligned 64x64 sets
LFW_EYES = ((20.83, 25.83), (43.45, 25.55))
GENKI_EYES = ((19.89, 25.00), (43.61, 24.67))


def data_dir(arg=None):
    if arg:
        return arg
    if os.environ.get("QM_DATA_DIR"):
        return os.environ["QM_DATA_DIR"]
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "..", "shared", "data"))


def _cv2():
    import cv2
    return cv2


def frame(img, left_eye, right_eye):
    """The 20x20 window of a face with the given eye centres, or None when
    the box leaves the image."""
    cv2 = _cv2()
    (lx, ly), (rx, ry) = left_eye, right_eye
    ed = float(np.hypot(rx - lx, ry - ly))
    side = SIDE_PER_EYE * ed
    cx, cy = (lx + rx) / 2, (ly + ry) / 2 + DROP_PER_EYE * ed
    x0, y0 = int(round(cx - side / 2)), int(round(cy - side / 2))
    s = int(round(side))
    if x0 < 0 or y0 < 0 or x0 + s > img.shape[1] or y0 + s > img.shape[0] or s < 20:
        return None
    return cv2.resize(img[y0:y0 + s, x0:x0 + s], (20, 20), interpolation=cv2.INTER_AREA)


def _pgm_stack(path, w, h):
    raw = open(path, "rb").read()
    header = ("P5\n%d " % w).encode()
    assert raw.startswith(header)
    nl = raw.index(b"\n", raw.index(b"\n", len(header)) + 1) + 1
    return np.frombuffer(raw[nl:], np.uint8).reshape(-1, h, w)


def caltech_windows(root, limit=None):
    d = os.path.join(root, "faces", "caltech")
    tiles = _pgm_stack(os.path.join(d, "caltech36.pgm"), 36, 36)
    rows = list(csv.DictReader(open(os.path.join(d, "index.tsv")), delimiter="\t"))
    out = []
    for i, r in enumerate(rows[:limit] if limit else rows):
        # the marks are pixel-area coordinates; pixel centres sit at +0.5
        le = (float(r["leye_x"]) - 0.5, float(r["leye_y"]) - 0.5)
        re_ = (float(r["reye_x"]) - 0.5, float(r["reye_y"]) - 0.5)
        w = frame(tiles[i], le, re_)
        if w is not None:
            out.append(w)
    return out


def _aligned(tiles, eyes):
    le = (eyes[0][0] - 0.5, eyes[0][1] - 0.5)
    re_ = (eyes[1][0] - 0.5, eyes[1][1] - 0.5)
    return [w for w in (frame(t, le, re_) for t in tiles) if w is not None]


def lfw_windows(root, limit=None):
    cv2 = _cv2()
    d = os.path.join(root, "faces", "lfw-expressions")
    atlas = cv2.imread(os.path.join(d, "lfw64.jpg"), cv2.IMREAD_GRAYSCALE)
    n = 12015 if limit is None else min(limit, 12015)
    tiles = [atlas[64 * (k // 100):64 * (k // 100) + 64, 64 * (k % 100):64 * (k % 100) + 64]
             for k in range(n)]
    return _aligned(tiles, LFW_EYES)


def genki_windows(root, limit=None):
    cv2 = _cv2()
    tar = tarfile.open(os.path.join(root, "faces", "genki4k", "genki4k.tar"))
    tiles = []
    for m in tar.getmembers():
        if limit is not None and len(tiles) >= limit:
            break
        data = np.frombuffer(tar.extractfile(m).read(), np.uint8)
        tiles.append(cv2.imdecode(data, cv2.IMREAD_GRAYSCALE))
    return _aligned(tiles, GENKI_EYES)


def face_windows(root, limit_per_set=None):
    return (caltech_windows(root, limit_per_set) + lfw_windows(root, limit_per_set) +
            genki_windows(root, limit_per_set))


def scene_paths(root):
    paths = []
    for sub in ("nonface", "urban100"):
        d = os.path.join(root, "scenes", sub)
        paths += [os.path.join(d, f) for f in sorted(os.listdir(d)) if f.endswith(".jpg")]
    return paths


def scene_windows(root, per_image, seed=20):
    cv2 = _cv2()
    rng = np.random.default_rng(seed)
    out = []
    for p in scene_paths(root):
        img = cv2.imread(p, cv2.IMREAD_GRAYSCALE)
        h, w = img.shape
        top = min(160, w, h)
        for _ in range(per_image):
            s = int(rng.integers(20, top + 1))
            x = int(rng.integers(0, w - s + 1))
            y = int(rng.integers(0, h - s + 1))
            crop = img[y:y + s, x:x + s]
            out.append(crop.copy() if s == 20 else
                       cv2.resize(crop, (20, 20), interpolation=cv2.INTER_AREA))
    return out
