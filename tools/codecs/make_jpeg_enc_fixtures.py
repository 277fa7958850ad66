#!/usr/bin/python3
"""Writes the JPEG encoder's test picture into tests/codecs/fixtures/jpeg_enc/.

rgb_48x34.ppm: smooth colour gradients with a few hard edges and mild noise
(fixed seed), 48 x 34 so that the bottom MCU row of 4:2:0 is partial and the
RGB converter's odd-row edge cases occur. Rerunning gives the same bytes.

Usage: /usr/bin/python3 tools/codecs/make_jpeg_enc_fixtures.py
"""
import os

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "codecs", "fixtures", "jpeg_enc")


def main():
    w, h = 48, 34
    rng = np.random.default_rng(19)
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    img = np.stack([128 + 110 * np.sin(x / 7.0 + y / 11.0),
                    128 + 100 * np.cos(y / 5.0 - x / 13.0),
                    128 + 90 * np.sin((x - y) / 9.0)], axis=-1)
    img[(x // 12 + y // 9) % 4 == 0] = (250, 20, 60)
    img += rng.normal(0, 5, img.shape)
    img = np.clip(np.rint(img), 0, 255).astype(np.uint8)
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "rgb_48x34.ppm"), "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(img.tobytes())


if __name__ == "__main__":
    main()
