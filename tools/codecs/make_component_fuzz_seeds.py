#!/usr/bin/python3
"""Seeds the codec component fuzzers (fuzz/corpus/<target>/) from the codec
fixtures: each seed is a choice byte prefix (what the harness reads first:
region, scale and shrink switches) followed by a fixture file.

Usage: make_component_fuzz_seeds.py

Inputs a fuzzer once found (found_*) are kept beside these seeds by hand and
are not made here.
"""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIX = os.path.join(ROOT, "tests", "codecs", "fixtures")
SEEDS = {
    "jpeg_component_fuzz": ("jpeg", ["s420_101x75.jpg", "s422h_101x75.jpg", "s444_101x75.jpg", "grey_101x75.jpg",
                                     "prog_101x75.jpg", "restart_101x75.jpg", "rgb_101x75.jpg", "s411_101x75.jpg",
                                     "s420_17x17.jpg"],
                            [b"\x00\x00\x00\x00", b"\x01\x21\x11\x01", b"\x81\x05\x07\x03"]),
    "png_component_fuzz": ("png", ["ct0_d1.png", "ct0_d4_i.png", "ct2_d16_i.png", "ct3_d8.png", "ct4_d8.png",
                                   "ct6_d16.png", "trns_pal.png"], [b"\x00", b"\x27"]),
    "gif_component_fuzz": ("gif", ["pil_anim.gif", "im_anim.gif", "wider_than_screen.gif", "ext_comment.gif",
                                   "deferred_clear.gif"], [b"\x00", b"\x02", b"\x2b"]),
}

for target, (sub, names, prefixes) in SEEDS.items():
    out = os.path.join(ROOT, "fuzz", "corpus", target)
    os.makedirs(out, exist_ok=True)
    for name in names:
        with open(os.path.join(FIX, sub, name), "rb") as f:
            body = f.read()
        for i, prefix in enumerate(prefixes):
            with open(os.path.join(out, "%s_%d" % (os.path.splitext(name)[0], i)), "wb") as f:
                f.write(prefix + body)
