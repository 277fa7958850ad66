#!/usr/bin/python3
"""Writes every faces/yale and faces/orl image as a grey PGM under WORK
(named SET_FILE.pgm) and prints their paths, for make_boxes.sh.

    decode_yale_orl.py DATA WORK
"""
import os
import sys

from PIL import Image

data, work = sys.argv[1:3]
for sub in ("yale", "orl"):
    base = os.path.join(data, "faces", sub)
    for root, _, files in sorted(os.walk(base)):
        for f in sorted(files):
            if f.endswith(".tsv"):
                continue
            rel = os.path.relpath(os.path.join(root, f), os.path.join(data, "faces"))
            out = os.path.join(work, rel.replace("/", "_") + ".pgm")
            Image.open(os.path.join(root, f)).convert("L").save(out)
            print(out)
