#!/usr/bin/python3
"""Writes the JPEG decoder's test files into tests/codecs/fixtures/jpeg/.

Every file is coded by libjpeg-turbo's cjpeg/jpegtran (ImageMagick and ffmpeg
for the kinds they alone make) from a small synthetic picture made here with a
fixed seed, so a rerun gives the same bytes. Hostile files are valid files with
one field changed; each one's name says what is wrong with it.

Usage: /usr/bin/python3 tools/codecs/make_jpeg_fixtures.py [--bench DIR]
  --bench DIR writes only the benchmark's files there: ImageMagick's plasma
  (seed 42) at 4000x3000 coded by cjpeg at quality 90 in 4:2:0, baseline
  and progressive.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "codecs", "fixtures", "jpeg")


def picture(width, height, seed=7):
    """Smooth colour gradients, a few discs and mild noise: photo-like enough
    for every coefficient class to occur."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    w = max(width, 2)
    h = max(height, 2)
    r = 128 + 100 * np.sin(x / w * 5.0 + y / h * 2.0)
    g = 128 + 90 * np.cos(y / h * 4.0 - x / w * 1.5)
    b = 128 + 80 * np.sin((x + y) / (w + h) * 9.0)
    img = np.stack([r, g, b], axis=-1)
    for _ in range(4):
        cx, cy = rng.uniform(0, width), rng.uniform(0, height)
        rad = rng.uniform(0.1, 0.4) * max(width, height)
        mask = (x - cx) ** 2 + (y - cy) ** 2 < rad ** 2
        img[mask] = rng.uniform(0, 255, 3)
    img += rng.normal(0, 6, img.shape)
    return np.clip(img, 0, 255).astype(np.uint8)


def noisy(width, height, seed=3):
    """Texture with every detail level: needs long AC codes when optimised."""
    rng = np.random.default_rng(seed)
    base = picture(width, height, seed).astype(np.float64)
    base += rng.normal(0, 40, base.shape) * (rng.uniform(0, 1, (height, width, 1)) > 0.5)
    return np.clip(base, 0, 255).astype(np.uint8)


def write_ppm(path, img):
    h, w = img.shape[:2]
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(img.tobytes())


def run(cmd, stdin=None):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, input=stdin).stdout


def cjpeg(img, args):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.ppm")
        write_ppm(src, img)
        return run(["cjpeg"] + args + [src])


def scans_file(text):
    f = tempfile.NamedTemporaryFile("w", suffix=".scans", delete=False)
    f.write(text)
    f.close()
    return f.name


# Scan scripts: successive approximation, one component per scan, and a
# sequential image in several scans.
SCANS_SUCCESSIVE = """0,1,2: 0-0, 0, 2; 0,1,2: 0-0, 2, 1;
0: 1-9, 0, 2; 0: 10-63, 0, 2; 1: 1-63, 0, 1; 2: 1-63, 0, 1;
0: 1-63, 2, 1; 0,1,2: 0-0, 1, 0;
2: 1-63, 1, 0; 1: 1-63, 1, 0; 0: 1-63, 1, 0;
"""
SCANS_SINGLE = """0: 0-0, 0, 0; 1: 0-0, 0, 0; 2: 0-0, 0, 0;
0: 1-63, 0, 0; 1: 1-63, 0, 0; 2: 1-63, 0, 0;
"""
# An interleaved DC scan of the first and third components only.
SCANS_SKIP = """0,2: 0-0, 0, 0; 1: 0-0, 0, 0;
0: 1-63, 0, 0; 1: 1-63, 0, 0; 2: 1-63, 0, 0;
"""
SCANS_SEQUENTIAL = """0: 0-63, 0, 0; 1: 0-63, 0, 0; 2: 0-63, 0, 0;
"""


def segments(data):
    """(offset, marker, length) of the marker segments before the first SOS."""
    out = []
    i = 2
    while i + 4 <= len(data):
        assert data[i] == 0xFF
        m = data[i + 1]
        ln = data[i + 2] << 8 | data[i + 3]
        out.append((i, m, ln))
        if m == 0xDA:
            break
        i += 2 + ln
    return out


def patch(data, marker, offset_in_segment, value):
    """One byte of the first segment with this marker changed."""
    for off, m, _ in segments(data):
        if m == marker:
            b = bytearray(data)
            b[off + 2 + offset_in_segment] = value
            return bytes(b)
    raise ValueError("marker %x not found" % marker)


class BitWriter:
    """Entropy-coded bytes: bits most significant first, 0xFF stuffed."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        for i in range(length - 1, -1, -1):
            self.acc = self.acc << 1 | (code >> i) & 1
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = self.n = 0

    def flush(self):
        while self.n:
            self.put(1, 1)
        return bytes(self.out)


def canonical(counts, symbols):
    """symbol -> (code, length) of a T.81 Annex C table."""
    codes = {}
    code = 0
    k = 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def long_codes_jpeg():
    """A valid 32x16 grey baseline file whose AC table puts 200 codes at 16
    bits across two 8-bit prefixes, so its lookups need 768 entries (beyond
    a fixed 576). The blocks use long codes for the
    end of block and for coefficients at every position."""
    dc_counts = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
    dc_symbols = list(range(12))
    # Lengths 2 to 8 and one of 9 bits, so the 16-bit codes start in the
    # middle of an 8-bit prefix and run on into the next.
    short = [0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09]
    long_ = [0x00, 0x01, 0xF0, 0x11, 0x21, 0x31, 0x12]
    long_ += [v for v in range(256) if v not in short and v not in long_][:200 - len(long_)]
    ac_counts = [0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 200]
    ac_symbols = short + long_
    dc = canonical(dc_counts, dc_symbols)
    ac = canonical(ac_counts, ac_symbols)

    def size_of(v):
        return 0 if v == 0 else abs(v).bit_length()

    def bits_of(v, s):
        return v if v >= 0 else v + (1 << s) - 1

    w = BitWriter()
    pred = 0
    for b in range(8):
        coef = [0] * 64
        coef[0] = 40 + 7 * b
        for k in range(1, 64):  # block b: coefficients every (b + 1)-th position
            if k % (b + 1) == 0:
                coef[k] = (-1) ** k * (1 + (k * 13 + b) % 90)
        diff = coef[0] - pred
        pred = coef[0]
        s = size_of(diff)
        w.put(*dc[s])
        w.put(bits_of(diff, s), s)
        run = 0
        for k in range(1, 64):
            v = coef[k]
            if v == 0:
                run += 1
                continue
            while run > 15:
                w.put(*ac[0xF0])
                run -= 16
            s = size_of(v)
            w.put(*ac[run << 4 | s])
            w.put(bits_of(v, s), s)
            run = 0
        if run:
            w.put(*ac[0x00])
    data = w.flush()

    def seg(marker, body):
        return bytes([0xFF, marker]) + (len(body) + 2).to_bytes(2, "big") + body

    out = b"\xff\xd8"
    out += seg(0xDB, bytes([0]) + bytes([2] * 64))
    out += seg(0xC0, bytes([8, 0, 16, 0, 32, 1, 1, 0x11, 0]))
    out += seg(0xC4, bytes([0x00] + dc_counts + dc_symbols))
    out += seg(0xC4, bytes([0x10] + ac_counts + ac_symbols))
    out += seg(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
    return out + data + b"\xff\xd9"


def bench_files(bench_dir):
    os.makedirs(bench_dir, exist_ok=True)
    plasma = os.path.join(bench_dir, "plasma_4000x3000.ppm")
    run(["convert", "-seed", "42", "-size", "4000x3000", "plasma:", "-depth", "8", plasma])
    for name, args in [("baseline", []), ("progressive", ["-progressive"])]:
        data = run(["cjpeg", "-quality", "90", "-sample", "2x2"] + args + [plasma])
        with open(os.path.join(bench_dir, "plasma_4000x3000_q90_%s.jpg" % name), "wb") as f:
            f.write(data)
    os.remove(plasma)


def main():
    if "--bench" in sys.argv:
        bench_files(sys.argv[sys.argv.index("--bench") + 1])
        return
    os.makedirs(OUT, exist_ok=True)
    files = {}
    pics = {}

    def pic(w, h):
        if (w, h) not in pics:
            pics[(w, h)] = picture(w, h)
        return pics[(w, h)]

    # The tables every other file is checked against: quality 50 gives the
    # Annex K quantisation tables unscaled, no -optimize the Annex K Huffman tables.
    files["q50_tables.jpg"] = cjpeg(pic(16, 16), ["-quality", "50", "-sample", "2x2"])

    sizes = [(1, 1), (7, 7), (17, 17), (20, 16), (101, 75), (121, 47), (4095, 1)]
    for w, h in sizes:
        files["s420_%dx%d.jpg" % (w, h)] = cjpeg(pic(w, h), ["-sample", "2x2", "-dct", "int"])
        files["prog_%dx%d.jpg" % (w, h)] = cjpeg(pic(w, h), ["-sample", "2x2", "-progressive"])
    # Sides that 8 divides, so that 1/8 loads need no resampling: off the
    # 16-pixel MCU grid and on it.
    for w, h in [(120, 88), (128, 96)]:
        files["s420_%dx%d.jpg" % (w, h)] = cjpeg(pic(w, h), ["-sample", "2x2", "-dct", "int"])
    p = pic(101, 75)
    for name, args in [
        ("s422h", ["-sample", "2x1"]), ("s422v", ["-sample", "1x2"]), ("s444", ["-sample", "1x1"]),
        ("s411", ["-sample", "4x1"]), ("grey", ["-grayscale"]), ("rgb", ["-rgb"]),
        ("restart", ["-sample", "2x2", "-restart", "2B"]), ("optimize", ["-optimize"]),
        ("q5", ["-quality", "5"]), ("q100", ["-quality", "100"]),
        ("scans_successive", ["-scans", scans_file(SCANS_SUCCESSIVE)]),
        ("scans_single", ["-scans", scans_file(SCANS_SINGLE)]),
        ("scans_sequential", ["-scans", scans_file(SCANS_SEQUENTIAL)]),
        ("scans_skip", ["-scans", scans_file(SCANS_SKIP)]),
        ("prog_restart", ["-progressive", "-restart", "3B"]),
        ("grey_prog", ["-grayscale", "-progressive"]),
    ]:
        files["%s_101x75.jpg" % name] = cjpeg(p, ["-dct", "int"] + args)
    files["jpegtran_prog_101x75.jpg"] = run(["jpegtran", "-progressive"],
                                            stdin=files["s420_101x75.jpg"])
    # A photo-like texture coded with optimised tables at quality 95: its AC
    # table needs more second-level entries than a fixed 576-entry table holds.
    files["optimize_q95_long_codes.jpg"] = cjpeg(noisy(320, 240), ["-optimize", "-quality", "95"])

    files["long_codes_crafted.jpg"] = long_codes_jpeg()

    # Kinds the decoder refuses with 0x8008.
    files["unsupported_arithmetic.jpg"] = cjpeg(p, ["-arithmetic"])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.ppm")
        write_ppm(src, p)
        out = os.path.join(tmp, "cmyk.jpg")
        run(["convert", src, "-colorspace", "CMYK", out])
        files["unsupported_cmyk.jpg"] = open(out, "rb").read()
        out = os.path.join(tmp, "lossless.jpg")
        run(["ffmpeg", "-loglevel", "error", "-y", "-i", src, "-c:v", "ljpeg",
             "-pix_fmt", "bgr24", out])
        files["unsupported_lossless.jpg"] = open(out, "rb").read()

    # Hostile files: one field of a valid file changed.
    base = files["s420_17x17.jpg"]
    sof = [s for s in segments(base) if s[1] == 0xC0][0]
    # Frame component 1's sampling byte is at segment offset 8 + 3 * 1 + 1.
    files["bad_sampling_5x1.jpg"] = patch(base, 0xC0, 9, 0x51)
    files["bad_sampling_0x1.jpg"] = patch(base, 0xC0, 9, 0x01)
    # 4x2 + 1 + 1 ... too many blocks: first component 4x3 = 12 blocks.
    files["bad_blocks_per_mcu.jpg"] = patch(base, 0xC0, 9, 0x43)
    # A scan naming a component the frame does not have (id 9).
    sos = [s for s in segments(base) if s[1] == 0xDA][0]
    files["bad_scan_component.jpg"] = patch(base, 0xDA, 5, 9)
    # The same component twice in one scan.
    b = bytearray(base)
    b[sos[0] + 2 + 5 + 2] = b[sos[0] + 2 + 5]
    files["bad_scan_twice.jpg"] = bytes(b)
    # Components out of frame order.
    b = bytearray(base)
    b[sos[0] + 5], b[sos[0] + 7] = b[sos[0] + 7], b[sos[0] + 5]
    files["bad_scan_order.jpg"] = bytes(b)
    # A sequential scan whose Ss, Se and Ah/Al say 1, 5 and 1/1: still all 64.
    b = bytearray(base)
    b[sos[0] + 2 + sos[2] - 3:sos[0] + 2 + sos[2]] = bytes([1, 5, 0x11])
    files["seq_scan_se5.jpg"] = bytes(b)
    # A DC table with a symbol above 15.
    dht = [s for s in segments(base) if s[1] == 0xC4][0]
    b = bytearray(base)
    b[dht[0] + 2 + 2 + 1 + 16] = 16  # first symbol of the first (DC) table
    files["bad_dc_symbol.jpg"] = bytes(b)
    # Progressive scans outside T.81 G.1.1.1.
    prog = files["prog_17x17.jpg"]
    sos_list = []
    i = 2
    while i + 4 <= len(prog):
        if prog[i] == 0xFF and prog[i + 1] == 0xDA:
            sos_list.append(i)
        i += 1
    def sos_patch(index, field, value):
        off = sos_list[index]
        ns = prog[off + 4]
        b = bytearray(prog)
        b[off + 5 + 2 * ns + field] = value
        return bytes(b)
    files["bad_prog_se64.jpg"] = sos_patch(1, 1, 64)      # an AC scan ending past 63
    files["bad_prog_ss_gt_se.jpg"] = sos_patch(1, 0, 9)   # Ss 9 > Se (5 or less)
    files["bad_prog_dc_se.jpg"] = sos_patch(0, 1, 5)      # a DC scan with Se 5
    files["bad_prog_al14.jpg"] = sos_patch(0, 2, 0x0E)    # Al 14
    # Huge declared size, for the index bound (header only, data of one MCU).
    b = bytearray(base)
    b[sof[0] + 5:sof[0] + 9] = bytes([0xFF, 0xFF, 0xFF, 0xFF])
    files["huge_65535x65535.jpg"] = bytes(b)
    # Entropy data whose blocks run long: a stuffed FF 00 series with no marker.
    b = bytearray(base[:sos[0] + 2 + sos[2]])
    b += bytes([0xFF, 0x00] * 600)
    files["stuffed_run.jpg"] = bytes(b)

    for name, data in sorted(files.items()):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("wrote %d files to %s" % (len(files), OUT))



if __name__ == "__main__":
    main()
