#!/usr/bin/python3
"""Copies small JPEG fixtures into fuzz/corpus/jpeg_decode_fuzz/ as the
decoder fuzzer's seeds: one file per coding kind (baseline in every sampling,
restart markers, optimised tables, progressive with successive approximation,
scans of one component, grey). Run make_jpeg_fixtures.py first."""
import os
import shutil

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SRC = os.path.join(ROOT, "tests", "codecs", "fixtures", "jpeg")
OUT = os.path.join(ROOT, "fuzz", "corpus", "jpeg_decode_fuzz")
SEEDS = ["s420_17x17.jpg", "s420_20x16.jpg", "s420_7x7.jpg", "prog_17x17.jpg", "prog_20x16.jpg",
         "s422h_101x75.jpg", "s411_101x75.jpg", "grey_101x75.jpg", "restart_101x75.jpg",
         "optimize_101x75.jpg", "q5_101x75.jpg", "scans_successive_101x75.jpg",
         "scans_single_101x75.jpg", "scans_sequential_101x75.jpg", "prog_restart_101x75.jpg",
         "grey_prog_101x75.jpg", "rgb_101x75.jpg"]

os.makedirs(OUT, exist_ok=True)
for name in SEEDS:
    shutil.copyfile(os.path.join(SRC, name), os.path.join(OUT, name))
print("wrote %d seeds to %s" % (len(SEEDS), OUT))
