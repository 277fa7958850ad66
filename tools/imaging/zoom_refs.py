#!/usr/bin/python3
"""Reference files of the zoomed JPEG loads, written on the host.

Usage: /usr/bin/python3 tools/imaging/zoom_refs.py OUT_DIR [DATA_DIR]

OUT_DIR receives the JPEG benchmark picture (ImageMagick's plasma at
4000x3000, cjpeg quality 90, 4:2:0, baseline), made by
tools/codecs/make_jpeg_fixtures.py --bench when it is not there yet, and
for it and the first VOC photo of DATA_DIR/eval/voc9 (when present) the
reduced loads as libjpeg-turbo and OpenCV give them: `djpeg -scale 1/4`
(B,G,R order after PIL) resized with cv2.resize INTER_LINEAR to the size the
test loads, as binary PPM files NAME_WxH.ppm next to a copy of the JPEG;
and `djpeg -dct int` of the JPEG fixtures (and that photo) the whole loads
are checked on, as R,G,B PPM files NAME.ppm, and with -nosmooth (chroma
repeated, not interpolated) as NAME.nosmooth.ppm.
"""
import os
import shutil
import subprocess
import sys

import cv2
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BENCH = "plasma_4000x3000_q90_baseline.jpg"


def djpeg_quarter(path):
    ppm = subprocess.run(["djpeg", "-scale", "1/4", "-dct", "int", "-ppm", path], check=True,
                         stdout=subprocess.PIPE).stdout
    img = cv2.imdecode(np.frombuffer(ppm, np.uint8), cv2.IMREAD_COLOR)  # B,G,R
    if img is None:
        raise SystemExit("djpeg output unreadable: " + path)
    return img


def write_ref(out_dir, name, path, size):
    img = cv2.resize(djpeg_quarter(path), size, interpolation=cv2.INTER_LINEAR)
    rgb = img[:, :, ::-1]
    with open(os.path.join(out_dir, "%s_%dx%d.ppm" % (name, size[0], size[1])), "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (size[0], size[1]))
        f.write(np.ascontiguousarray(rgb).tobytes())


WHOLE = ["s420_101x75.jpg", "s444_101x75.jpg", "s422h_101x75.jpg", "grey_101x75.jpg", "prog_101x75.jpg"]


def write_whole(out_dir, path, name):
    for suffix, extra in [(".ppm", []), (".nosmooth.ppm", ["-nosmooth"])]:
        pnm = subprocess.run(["djpeg", "-dct", "int"] + extra + ["-pnm", path], check=True,
                             stdout=subprocess.PIPE).stdout
        img = cv2.imdecode(np.frombuffer(pnm, np.uint8), cv2.IMREAD_COLOR)  # grey comes back as three equal channels
        h, w = img.shape[:2]
        with open(os.path.join(out_dir, name + suffix), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h))
            f.write(np.ascontiguousarray(img[:, :, ::-1]).tobytes())


def main():
    out_dir = sys.argv[1]
    data_dir = sys.argv[2] if len(sys.argv) > 2 else ""
    os.makedirs(out_dir, exist_ok=True)
    bench = os.path.join(out_dir, BENCH)
    if not os.path.exists(bench):
        subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools", "codecs", "make_jpeg_fixtures.py"),
                        "--bench", out_dir], check=True)
        progressive = os.path.join(out_dir, "plasma_4000x3000_q90_progressive.jpg")
        if os.path.exists(progressive):
            os.remove(progressive)
    write_ref(out_dir, "plasma", bench, (640, 480))
    fixtures = os.path.join(ROOT, "tests", "codecs", "fixtures", "jpeg")
    for name in WHOLE:
        write_whole(out_dir, os.path.join(fixtures, name), name[:-4])
    voc = os.path.join(data_dir, "eval", "voc9")
    if data_dir and os.path.isdir(voc):
        photo = sorted(f for f in os.listdir(voc) if f.endswith(".jpg"))[0]
        shutil.copyfile(os.path.join(voc, photo), os.path.join(out_dir, "photo.jpg"))
        write_ref(out_dir, "photo", os.path.join(out_dir, "photo.jpg"), (100, 75))
        write_whole(out_dir, os.path.join(out_dir, "photo.jpg"), "photo")


if __name__ == "__main__":
    main()
