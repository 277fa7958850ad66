#!/usr/bin/python3
"""Prints the dark-frame stretch's table: entry i = floor(ln(i + 1) * 2^20).

Double precision gives the exact floor: no entry lies within 1e-6 of
an integer (the script asserts it).
Usage: /usr/bin/python3 tools/face_engine/make_log_table.py
"""
import math

values = []
for i in range(256):
    v = math.log(i + 1) * 2 ** 20
    assert i == 0 or abs(v - round(v)) > 1e-6, i
    values.append(math.floor(v))

for row in range(0, 256, 8):
    print("    " + ", ".join("%d" % v for v in values[row:row + 8]) + ",")
