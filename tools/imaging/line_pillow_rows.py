#!/usr/bin/python3
"""Expected rows of the line converters from Pillow's raw decoders.

Unpacks packed palette rows (P;1, P;2, P;4, P), 1-bit grey ('1') and 2-bit grey
(L;2) with Pillow, looks palettes up with Pillow, and writes the inputs and
Pillow's R, G, B output as C++ initialisers for tests/imaging/line_pillow_test.cpp:
  {"rawmode", bitsPerPixel, isPalette, width, {source bytes}, {palette R,G,B...}, {R,G,B per pixel}}
Run:   /usr/bin/python3 tools/imaging/line_pillow_rows.py > tests/imaging/fixtures/line_pillow_rows.inc
Check: /usr/bin/python3 tools/imaging/line_pillow_rows.py --check tests/imaging/fixtures/line_pillow_rows.inc
"""
import random
import sys

from PIL import Image

WIDTH = 13  # odd: the last byte of every packed row is partial

CASES = [("P;1", 1, True), ("P;2", 2, True), ("P;4", 4, True), ("P", 8, True),
         ("1", 1, False), ("L;2", 2, False)]


def row_bytes(bits):
    return (WIDTH * bits + 7) // 8


def make():
    rng = random.Random(20261227)
    out = ["// Made by tools/imaging/line_pillow_rows.py from Pillow %s; do not edit." % Image.__version__]
    for rawmode, bits, palette in CASES:
        src = bytes(rng.randrange(256) for _ in range(row_bytes(bits)))
        if palette:
            pal = [rng.randrange(256) for _ in range(3 * 256)]
            im = Image.frombytes("P", (WIDTH, 1), src, "raw", rawmode)
            im.putpalette(pal)
            rgb = im.convert("RGB").tobytes()
        else:
            pal = []
            im = Image.frombytes("1" if rawmode == "1" else "L", (WIDTH, 1), src, "raw", rawmode)
            rgb = im.convert("RGB").tobytes()
        fmt = lambda bs: "{" + ", ".join(str(b) for b in bs) + "}"
        out.append('{"%s", %d, %s, %d, %s, %s, %s},' % (
            rawmode, bits, "true" if palette else "false", WIDTH, fmt(src), fmt(pal), fmt(rgb)))
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    text = make()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            old = f.read()
        # The version line may differ; the rows must not.
        same = old.split("\n", 1)[1] == text.split("\n", 1)[1]
        print("rows agree with Pillow" if same else "rows differ from Pillow: regenerate")
        sys.exit(0 if same else 1)
    sys.stdout.write(text)
