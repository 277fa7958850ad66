#!/usr/bin/python3
"""Expected values of the face rectangle smoothing for the scripted sequences
of tests/face/track_smooth_test.cpp.

An independent model of the filter written from its description: per frame a
raw rectangle is placed by detection (the first frame starts the track), the
double exponential filter runs on the width and the centres (Q10), the
reported square is held while it moves little, and it is clipped to the
output area. Prints one C++ initialiser line per frame:
  {S, D, X, E, Y, F, {left, top, right, bottom}, counted}
Run: /usr/bin/python3 tools/face_track/smooth_reference.py [centerWeight]
"""
import sys


def centre(r):
    return (r[0] + r[2] + 1) >> 1, (r[1] + r[3] + 1) >> 1, r[2] + 1 - r[0]


def run(rects, W=716, T=409, area=(0, 0, 319, 239)):
    out_rect = (0, 0, 0, 0)
    rows = []
    hist = None
    S = D = X = E = Y = F = 0
    prev = None
    for k, r in enumerate(rects):
        cx, cy, w = centre(r)
        if k == 0:
            hist = [cx, cx, cy, cy, w, w]
            S, X, Y = w, cx, cy
        else:
            if k == 1:
                D = E = F = 0
            pcx, pcy, pw = centre(prev)
            hist = [hist[1], pcx, hist[3], pcy, hist[5], pw]
            m = ((hist[4] + hist[5] + 2 * w) * 256 + 512) >> 10
            S2 = (307 * m + 512 + 717 * (S + D)) >> 10
            D = (614 * D + 512 + 410 * (S2 - S)) >> 10
            S = S2
            a = ((hist[0] + hist[1] + cx) * 341 + 512) >> 10
            X2 = (a * W + 512 + (1024 - W) * (X + E)) >> 10
            E = (E * (1024 - T) + 512 + (X2 - X) * T) >> 10
            X = X2
            b = ((hist[2] + hist[3] + cy) * 341 + 512) >> 10
            Y2 = (b * W + 512 + (1024 - W) * (Y + F)) >> 10
            F = (F * (1024 - T) + 512 + (Y2 - Y) * T) >> 10
            Y = Y2
        prev = r
        h = S >> 1
        n = (X - h, Y - h, X + h, Y + h)
        p = out_rect
        pw = p[2] + 1 - p[0]
        pcx, pcy = (p[0] + p[2] + 1) >> 1, (p[1] + p[3] + 1) >> 1
        if pw < 10 * abs(pcx - X) or pw < 5 * abs(pcy - Y) or pw < 5 * abs(pw - S):
            out_rect = n
            slot = n
        else:
            slot = p
        half = (slot[2] + 1 - slot[0]) >> 1
        c = (max(slot[0], area[0]), max(slot[1], area[1]), min(slot[2], area[2]),
             min(slot[3], area[3]))
        counted = half + c[0] < c[2] and half + c[1] < c[3]
        rows.append((S, D, X, E, Y, F, c, counted))
    return rows


SEQUENCE = [(100, 80, 159, 139), (104, 82, 163, 141), (109, 83, 170, 144),
            (115, 85, 176, 146), (116, 85, 177, 146), (117, 86, 178, 147),
            (140, 90, 201, 151), (141, 90, 202, 151)]

if __name__ == '__main__':
    W = int(sys.argv[1]) if len(sys.argv) > 1 else 716
    for S, D, X, E, Y, F, c, counted in run(SEQUENCE, W=W):
        print('{%d, %d, %d, %d, %d, %d, {%d, %d, %d, %d}, %d},' %
              (S, D, X, E, Y, F, c[0], c[1], c[2], c[3], 1 if counted else 0))
