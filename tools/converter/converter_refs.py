#!/usr/bin/python3
"""Reference files for the converter tests, made by independent tools.

Orientations: for grey, B,G,R, B,G,R,spare and planar 4:2:0 (plane by
plane) pictures of 10 x 6 pixels, the source bytes and the eight oriented
results by numpy (bit 0 transpose, bit 1 flip left-right, bit 2 flip
up-down, in destination terms; 3 is numpy's clockwise rot90).

Resampling: for each grey scene picture given (PGM), a crop of at most
480 x 360 with even sides, and cv2.resize(INTER_LINEAR) to half and to
twice its size.

usage: converter_refs.py --out DIR [--scenes DIR]
"""
import argparse
import os
import sys

try:
    import numpy as np
except ImportError:
    sys.exit("numpy missing: apt-get install python3-numpy")

W, H = 10, 6


def orient(a, bits):
    if bits & 1:
        a = a.transpose((1, 0) + tuple(range(2, a.ndim)))
    if bits & 2:
        a = np.flip(a, 1)
    if bits & 4:
        a = np.flip(a, 0)
    return np.ascontiguousarray(a)


def write_orientations(out):
    rng = np.random.default_rng(7)
    pictures = {
        "grey": rng.integers(0, 256, (H, W), dtype=np.uint8),
        "bgr": rng.integers(0, 256, (H, W, 3), dtype=np.uint8),
        "bgrx": rng.integers(0, 256, (H, W, 4), dtype=np.uint8),
    }
    for name, pic in pictures.items():
        with open(os.path.join(out, name + "_src.bin"), "wb") as f:
            f.write(pic.tobytes())
        for bits in range(8):
            with open(os.path.join(out, "%s_o%d.bin" % (name, bits)), "wb") as f:
                f.write(orient(pic, bits).tobytes())
    # Quarter turn clockwise is orientation 3.
    assert np.array_equal(orient(pictures["grey"], 3), np.rot90(pictures["grey"], -1))
    planes = [rng.integers(0, 256, (H, W), dtype=np.uint8),
              rng.integers(0, 256, (H // 2, W // 2), dtype=np.uint8),
              rng.integers(0, 256, (H // 2, W // 2), dtype=np.uint8)]
    with open(os.path.join(out, "i420_src.bin"), "wb") as f:
        for p in planes:
            f.write(p.tobytes())
    for bits in range(8):
        with open(os.path.join(out, "i420_o%d.bin" % bits), "wb") as f:
            for p in planes:
                f.write(orient(p, bits).tobytes())


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos + 1:pos + 1 + w * h], dtype=np.uint8).reshape(h, w)


def write_pgm(path, a):
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (a.shape[1], a.shape[0]))
        f.write(np.ascontiguousarray(a).tobytes())


def write_resamples(out, scenes):
    try:
        import cv2
    except ImportError:
        print("cv2 missing (apt-get install python3-opencv): no resampling references")
        return
    cv2.setNumThreads(1)
    count = 0
    for name in sorted(os.listdir(scenes)):
        if not name.endswith(".pgm"):
            continue
        pic = read_pgm(os.path.join(scenes, name))
        h, w = min(pic.shape[0], 360) & ~1, min(pic.shape[1], 480) & ~1
        y0, x0 = (pic.shape[0] - h) // 2, (pic.shape[1] - w) // 2
        crop = np.ascontiguousarray(pic[y0:y0 + h, x0:x0 + w])
        stem = os.path.join(out, "scene_" + name[:-4])
        write_pgm(stem + "_src.pgm", crop)
        write_pgm(stem + "_half.pgm", cv2.resize(crop, (w // 2, h // 2), interpolation=cv2.INTER_LINEAR))
        write_pgm(stem + "_double.pgm", cv2.resize(crop, (w * 2, h * 2), interpolation=cv2.INTER_LINEAR))
        count += 1
    print("%d scene references" % count)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--scenes")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    write_orientations(args.out)
    if args.scenes and os.path.isdir(args.scenes):
        write_resamples(args.out, args.scenes)


if __name__ == "__main__":
    main()
