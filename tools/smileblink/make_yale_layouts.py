#!/usr/bin/python3
"""Writes the Yale faces in every camera layout the smile and blink engines
read, upright and turned a quarter turn each way, for
tests/smileblink/engine_yale_test.cpp (a ctest setup step; the output is
removed again by the cleanup step).

Input: the Yale pictures decoded to 320 x 243 grey PGM files at configure
time (tests/smileblink/extra.cmake through tests/face/face_data_decode.cmake)
and the data's labels.tsv. Each picture is cropped to 320 x 242 (the face
engine refuses odd 4:2:0 heights) and turned: turn 1 upright, turn 2 with
the face's top toward the frame's left edge (turned anticlockwise), turn 3
toward its right edge (turned clockwise). The turned frames are 242 x 320;
their rows are padded to 248 pixels (the last column repeated), since the
8-pixel and 4-byte groups of codes 9 and 12 need whole groups per row, and
the engines are told the real width.

ffmpeg converts the grey frames into the layouts it knows; the others are
the byte shuffles of tools/face_prep/make_layout_fixtures.py.

Output in OUT:
  faces.txt      one face a line: its name and condition, in frame order;
                 a fixed spread of 30 faces (over subjects and conditions)
                 comes first, so a run of the first 30 frames is the same
                 set on every target
  turn<t>.grey   the grey frames (tight rows, width x height)
  turn<t>.<ext>  the frames in one layout, one after the other
  layouts.txt    one file a line: turn, layout code, file, width, height,
                 row bytes of the plane the engines read, bytes per frame

Run: make_yale_layouts.py GREY_DIR LABELS_TSV OUT COUNT   (COUNT: faces to
write, the fixed 30 first; needs numpy, Pillow and ffmpeg).
"""
import os
import subprocess
import sys

try:
    import numpy as np
    from PIL import Image
except ImportError:
    sys.exit("needs Debian's python3-numpy and python3-pil for /usr/bin/python3")

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'face_prep'))
from make_layout_fixtures import FFMPEG_SOURCES, SWS, shuffled_layouts  # noqa: E402

CROP_H = 242
FIXED = 30

# code, extension, ffmpeg pixel format (None: a shuffle), bytes per pixel of
# the plane the engines read.
LAYOUTS = [
    (1, 'bgr24', 'bgr24', 3), (2, 'bgr565', 'bgr565le', 2), (3, 'yuyv_swapped', None, 2),
    (4, 'yuyv', 'yuyv422', 2), (5, 'i420', 'yuv420p', 1), (6, 'rgb565', 'rgb565le', 2),
    (8, 'uyvy', 'uyvy422', 2), (9, 'p8yuv', None, 2), (10, 'nv21', 'nv21', 1),
    (11, 'nv12', 'nv12', 1), (12, 'luma_reversed', None, 1), (13, 'yuv422p', 'yuv422p', 1),
    (14, 'vyuy', None, 2), (15, 'yv12', None, 1), (16, 'nv16', None, 1),
    (17, 'rgb24', 'rgb24', 3), (18, 'neguyvy', None, 2), (21, 'bgra', 'bgra', 4),
]


def face_order(labels):
    """Names and conditions: the fixed spread first, then the rest."""
    rows = []
    with open(labels) as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if len(parts) == 3 and parts[0] != 'file':
                rows.append((parts[0], parts[2]))
    rows.sort()
    fixed = sorted({(k * len(rows)) // FIXED for k in range(FIXED)})
    return [rows[i] for i in fixed] + [r for i, r in enumerate(rows) if i not in set(fixed)]


def ffmpeg_convert(src, w, h, frames, fmt, dst):
    subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y', '-f', 'rawvideo',
                    '-pix_fmt', 'gray', '-s', f'{w}x{h}', '-i', src] + SWS +
                   ['-frames:v', str(frames), '-f', 'rawvideo', '-pix_fmt', fmt, dst], check=True)


def write_turn(out, turn, grey, index):
    n, h, w = grey.shape
    grey.tofile(os.path.join(out, f'turn{turn}.grey'))
    wp = (w + 7) // 8 * 8
    padded = np.concatenate([grey, np.repeat(grey[:, :, -1:], wp - w, axis=2)], axis=2)
    src = os.path.join(out, f'turn{turn}.padded')
    padded.tofile(src)
    frames = {}
    for code, ext, fmt, bpp in LAYOUTS:
        if fmt:
            dst = os.path.join(out, f'turn{turn}.{ext}')
            ffmpeg_convert(src, wp, h, n, fmt, dst)
            frames[ext] = np.fromfile(dst, np.uint8).reshape(n, -1)
    os.remove(src)
    # ffmpeg's Y plane, which the fixtures' shuffles take as its grey picture.
    frames['gray'] = frames['i420'][:, :wp * h]
    shuffled = [shuffled_layouts({k: frames[k][i] for k in FFMPEG_SOURCES}, wp, h)
                for i in range(n)]
    for code, ext, fmt, bpp in LAYOUTS:
        if not fmt:
            data = np.stack([s[ext] for s in shuffled])
            data.tofile(os.path.join(out, f'turn{turn}.{ext}'))
            frames[ext] = data
        index.append(f'{turn} {code} turn{turn}.{ext} {w} {h} {wp * bpp} {frames[ext].shape[1]}')


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    grey_dir, labels, out, count = argv[1], argv[2], argv[3], int(argv[4])
    faces = face_order(labels)[:count]
    os.makedirs(out, exist_ok=True)
    upright = np.stack([np.asarray(Image.open(os.path.join(grey_dir, name + '.pgm')))[:CROP_H]
                        for name, _ in faces])
    index = []
    for turn, k in ((1, 0), (2, 1), (3, -1)):
        write_turn(out, turn, np.ascontiguousarray(np.rot90(upright, k, axes=(1, 2))), index)
    with open(os.path.join(out, 'layouts.txt'), 'w') as f:
        f.write('\n'.join(index) + '\n')
    with open(os.path.join(out, 'faces.txt'), 'w') as f:  # written last: marks a complete set
        f.write(''.join(f'{name} {cond}\n' for name, cond in faces))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
