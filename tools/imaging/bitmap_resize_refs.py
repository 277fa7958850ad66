#!/usr/bin/python3
"""OpenCV's bilinear downscales that the bitmap resampling tests compare with.

For a synthetic B,G,R picture and, when the data folder holds it, a crop of
the first VOC photo of eval/voc9: the source (480 x 360, B,G,R bytes), its
planar 4:2:0 form (cv2.cvtColor COLOR_BGR2YUV_I420, planes Y, U, V), and
cv2.resize(INTER_LINEAR) of the B,G,R picture and of each 4:2:0 plane to
296 x 222 (chroma 148 x 111). Files NAME_bgr.bin, NAME_i420.bin,
NAME_bgr_small.bin, NAME_i420_small.bin in the output folder.

usage: bitmap_resize_refs.py OUT [DATA]
"""
import os
import sys

try:
    import cv2
    import numpy as np
except ImportError:
    sys.exit("numpy or OpenCV missing: apt-get install python3-numpy python3-opencv")

W, H, DW, DH = 480, 360, 296, 222


def synthetic():
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)
    b = 128 + 90 * np.sin(x / 23.0) * np.cos(y / 31.0)
    g = 40 + 170 * (x + y) / (W + H)
    r = 128 + 100 * np.cos(np.hypot(x - 200, y - 150) / 19.0)
    return np.clip(np.dstack([b, g, r]) + 0.5, 0, 255).astype(np.uint8)


def photo(data):
    folder = os.path.join(data, "eval", "voc9")
    names = sorted(n for n in os.listdir(folder) if n.endswith(".jpg")) if os.path.isdir(folder) else []
    if not names:
        return None
    img = cv2.imread(os.path.join(folder, names[0]), cv2.IMREAD_COLOR)
    if img is None or img.shape[0] < H or img.shape[1] < W:
        return None
    top, left = (img.shape[0] - H) // 2, (img.shape[1] - W) // 2
    return np.ascontiguousarray(img[top:top + H, left:left + W])


def write(out, name, bgr):
    i420 = cv2.cvtColor(bgr, cv2.COLOR_BGR2YUV_I420).ravel()
    y = i420[:W * H].reshape(H, W)
    u = i420[W * H:W * H * 5 // 4].reshape(H // 2, W // 2)
    v = i420[W * H * 5 // 4:].reshape(H // 2, W // 2)
    small = [cv2.resize(p, (w, h), interpolation=cv2.INTER_LINEAR)
             for p, w, h in ((y, DW, DH), (u, DW // 2, DH // 2), (v, DW // 2, DH // 2))]
    files = {
        "bgr": bgr.tobytes(),
        "i420": i420.tobytes(),
        "bgr_small": cv2.resize(bgr, (DW, DH), interpolation=cv2.INTER_LINEAR).tobytes(),
        "i420_small": b"".join(p.tobytes() for p in small),
    }
    for suffix, data in files.items():
        with open(os.path.join(out, "%s_%s.bin" % (name, suffix)), "wb") as f:
            f.write(data)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write(out, "synthetic", synthetic())
    pic = photo(sys.argv[2]) if len(sys.argv) == 3 else None
    if pic is not None:
        write(out, "photo", pic)
    else:
        for suffix in ("bgr", "i420", "bgr_small", "i420_small"):
            path = os.path.join(out, "photo_%s.bin" % suffix)
            if os.path.exists(path):
                os.remove(path)


if __name__ == "__main__":
    main()
