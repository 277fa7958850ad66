#!/usr/bin/python3
"""Reference luma of the 45-degree walk from OpenCV's warpAffine.

Writes tests/face/fixtures/prep_rotated/warp45_opencv.bin: six blocks of
DET_W x DET_H bytes, for direction 0 then 1, each at zooms 2048, 1536 and
1024 (Q10), sampled from the test picture (a FRAME_W x FRAME_H luma plane of
pseudo-random multiples of 8, the same formula as the test) with
cv2.warpAffine, nearest neighbour, constant border 0.

The walk puts detection pixel (j, i) at the Q15 frame position
x0 + j colDx + i rowDx, y0 + j colDy + i rowDy and takes the pixel that
contains it (floor). warpAffine's nearest neighbour rounds the mapped
position instead, so the matrix handed to it is shifted by half a pixel.

Run with Debian's interpreter (python3-opencv, python3-numpy):
    /usr/bin/python3 tools/face_prep/walk45_warp_reference.py
"""
import os
import sys

import cv2
import numpy as np

FRAME_W, FRAME_H = 160, 120
DET_W, DET_H = 80, 60
ZOOMS = (2048, 1536, 1024)


def picture():
    y, x = np.mgrid[0:FRAME_H, 0:FRAME_W].astype(np.uint32)
    h = (x * np.uint32(2654435761)) ^ (y * np.uint32(2246822519))
    h ^= h >> np.uint32(15)
    h *= np.uint32(2246822519)
    h ^= h >> np.uint32(13)
    return (((h >> np.uint32(20)) & np.uint32(31)) << np.uint32(3)).astype(np.uint8)


def walk(zoom, direction):
    d = (zoom * 23170) >> 10
    cx, cy = (FRAME_W >> 1) << 15, (FRAME_H >> 1) << 15
    s, diff = (DET_W + DET_H) // 2, (DET_W - DET_H) // 2
    if direction == 1:
        return cx - diff * d, cy - s * d, (d, d), (-d, d)
    return cx - s * d, cy + diff * d, (d, -d), (d, d)


def main():
    pic = picture()
    blocks = []
    for direction in (0, 1):
        for zoom in ZOOMS:
            x0, y0, col, row = walk(zoom, direction)
            q = 32768.0
            m = np.array([[col[0] / q, row[0] / q, x0 / q - 0.5],
                          [col[1] / q, row[1] / q, y0 / q - 0.5]], dtype=np.float64)
            out = cv2.warpAffine(pic, m, (DET_W, DET_H), flags=cv2.INTER_NEAREST | cv2.WARP_INVERSE_MAP,
                                 borderMode=cv2.BORDER_CONSTANT, borderValue=0)
            blocks.append(out.tobytes())
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    path = os.path.join(root, 'tests', 'face', 'fixtures', 'prep_rotated', 'warp45_opencv.bin')
    with open(path, 'wb') as f:
        f.write(b''.join(blocks))
    print('wrote', os.path.normpath(path), 'with OpenCV', cv2.__version__)
    return 0


if __name__ == '__main__':
    sys.exit(main())
