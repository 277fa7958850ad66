#!/usr/bin/python3
"""Writes the seed inputs of fuzz/cascade_blob_fuzz.cpp into
fuzz/corpus/cascade_blob_fuzz/: one byte of scale slots followed by a
blob. The seeds are the test fixtures (tests/smileblink/fixtures/*.bin, made
by make_cascade_fixtures.py) at 5 and 8 slots, and a few refused variants
(cut short, type counts that lie).

Run:  /usr/bin/python3 tools/smileblink/make_fuzz_seeds.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
FIXTURES = os.path.join(ROOT, "tests", "smileblink", "fixtures")
OUT = os.path.join(ROOT, "fuzz", "corpus", "cascade_blob_fuzz")


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    for name in ("every_type", "planted"):
        blob = open(os.path.join(FIXTURES, name + ".bin"), "rb").read()
        seeds[name + "_5"] = bytes([5]) + blob
        seeds[name + "_8"] = bytes([8]) + blob
        seeds[name + "_short"] = bytes([5]) + blob[: len(blob) // 2 + 3]
    liar = bytearray(open(os.path.join(FIXTURES, "planted.bin"), "rb").read())
    liar[28] ^= 1  # stage 0's type-0 count
    seeds["planted_counts"] = bytes([5]) + bytes(liar)
    for name, data in seeds.items():
        open(os.path.join(OUT, name), "wb").write(data)


if __name__ == "__main__":
    main()
