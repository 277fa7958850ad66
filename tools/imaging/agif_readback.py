#!/usr/bin/python3
"""Reads the animated GIF writer's files back with Pillow.

The writer's test leaves <name>.gif, <name>.rgb (the R,G,B frames the file
must show) and manifest.txt (name, width, height, Pillow's loop count or -1
without a looping block, then each frame's duration in ms). Exits non-zero on
the first mismatch.
"""
import sys
from pathlib import Path

from PIL import Image


def check(folder: Path, fields):
    name, w, h, loop = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    durations = [int(d) for d in fields[4:]]
    im = Image.open(folder / (name + ".gif"))
    expected = (folder / (name + ".rgb")).read_bytes()
    frame_bytes = w * h * 3
    problems = []
    if im.n_frames != len(durations):
        problems.append(f"n_frames {im.n_frames}, want {len(durations)}")
    got_loop = im.info.get("loop", -1)
    if got_loop != loop:
        problems.append(f"loop {got_loop}, want {loop}")
    for i in range(min(im.n_frames, len(durations))):
        im.seek(i)
        if im.info.get("duration") != durations[i]:
            problems.append(f"frame {i}: duration {im.info.get('duration')}, want {durations[i]}")
        got = im.convert("RGB").tobytes()
        if got != expected[i * frame_bytes:(i + 1) * frame_bytes]:
            problems.append(f"frame {i}: pixels differ")
    return problems


def main():
    folder = Path(sys.argv[1])
    lines = (folder / "manifest.txt").read_text().split("\n")
    failed = 0
    checked = 0
    for line in lines:
        if not line.strip():
            continue
        fields = line.split()
        for p in check(folder, fields):
            print(f"{fields[0]}: {p}")
            failed += 1
        checked += 1
    print(f"{checked} files checked")
    return 1 if failed or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
