#!/usr/bin/python3
"""OpenCV's cascades on the same held-out bands the engines judge, for the
blob report (blob_report reads the output):

  * haarcascade_smile.xml on each held-out mouth band (72 x 57, as the
    smile engine cuts it): a smile when detectMultiScale finds anything;
  * haarcascade_eye.xml on the held-out eye bands: a face's eye is found
    when either of its two bands gives a detection; a CEW band on its own.

Each cascade runs at every minNeighbors from 0 to 40 (scale step 1.1);
the one with the best balanced accuracy (GENKI-4K smiles against neutral
faces; CEW open against closed eyes) is reported.

    /usr/bin/python3 tools/cascade_trainer/opencv_bands.py SAMPLES_DIR OUT.tsv
"""
import struct
import sys

import cv2
import numpy as np

CASCADES = "/usr/share/opencv4/haarcascades/"
HELD_OUT = 2
GENKI, LFW, CEW = 0, 1, 2


def read_bands(path):
    data = open(path, "rb").read()
    w, h, n = struct.unpack_from("<III", data, 8)
    off, out = 20, []
    for _ in range(n):
        s, c, sp, side, idx = struct.unpack_from("<BBBBI", data, off)
        px = np.frombuffer(data, np.uint8, w * h, off + 24).reshape(h, w)
        off += 24 + w * h
        if sp == HELD_OUT:
            out.append((s, c, side, idx, px))
    return out


def counts(cascade, img, top):
    """Whether detectMultiScale finds anything at minNeighbors k, for
    k = 0..top: the raw windows (minNeighbors 0) grouped as it groups them
    (groupRectangles, eps 0.2)."""
    raw = [list(map(int, r)) for r in cascade.detectMultiScale(img, 1.1, 0)]
    found = [len(raw) > 0]
    for k in range(1, top + 1):
        found.append(len(raw) > k and len(cv2.groupRectangles(raw, k, 0.2)[0]) > 0)
    return found


def rate(flags):
    return float(np.mean(flags)) if len(flags) else 0.0


def main():
    samples, out = sys.argv[1], sys.argv[2]
    cv2.setNumThreads(1)
    top = 40
    lines = []
    smile = cv2.CascadeClassifier(CASCADES + "haarcascade_smile.xml")
    bands = read_bands(samples + "/smile_bands.bin")
    found = {b[:4]: counts(smile, b[4], top) for b in bands}
    def smile_rates(s, k):
        pos = [f[k] for key, f in found.items() if key[0] == s and key[1] == 1]
        neg = [f[k] for key, f in found.items() if key[0] == s and key[1] == 0]
        return rate(pos), rate(neg)
    best = max(range(top + 1), key=lambda k: smile_rates(GENKI, k)[0] - smile_rates(GENKI, k)[1])
    for name, s in (("genki", GENKI), ("lfw", LFW)):
        hit, ff = smile_rates(s, best)
        lines += ["smile_%s_hits\t%.4f" % (name, hit), "smile_%s_false_flags\t%.4f" % (name, ff)]
    lines.append("smile_min_neighbours\t%d" % best)

    eye = cv2.CascadeClassifier(CASCADES + "haarcascade_eye.xml")
    bands = read_bands(samples + "/eye_bands.bin")
    found = {}
    for b in bands:
        if b[0] == CEW or b[1] == 1:
            found[b[:4]] = counts(eye, b[4], top)
    def cew_rates(k):
        pos = [f[k] for key, f in found.items() if key[0] == CEW and key[1] == 1]
        neg = [f[k] for key, f in found.items() if key[0] == CEW and key[1] == 0]
        return rate(pos), rate(neg)
    best = max(range(top + 1), key=lambda k: cew_rates(k)[0] - cew_rates(k)[1])
    faces = {}
    for key, f in found.items():
        if key[0] == LFW:
            faces.setdefault(key[3], False)
            faces[key[3]] = faces[key[3]] or f[best]
    op, cl = cew_rates(best)
    lines += ["eye_faces_found\t%.4f" % rate(list(faces.values())), "eye_faces\t%d" % len(faces),
              "eye_cew_open\t%.4f" % op, "eye_cew_closed\t%.4f" % cl, "eye_min_neighbours\t%d" % best]
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
