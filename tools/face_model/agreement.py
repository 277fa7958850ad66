#!/usr/bin/python3
"""The face model's full agreement measurement with OpenCV, run by hand:
every face window of the data and 3,000 random windows per scene
(about 1.1 million), judged by OpenCV and by the library's classifier
(the test program face_model_agreement_test, given the window file).

    /usr/bin/python3 tools/face_model/agreement.py --build build/host \
        [--data DIR] [--scenes-per-image 3000]

Prints, for the first 12 to 22 stages, the face windows each accepts,
how often the verdict and the rejection stage agree, and the scene
windows accepted per million.
"""
import argparse
import os
import subprocess
import sys
import tempfile


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="a configured and built build folder")
    ap.add_argument("--data")
    ap.add_argument("--scenes-per-image", type=int, default=3000)
    args = ap.parse_args()
    test = os.path.join(args.build, "tests", "face_model_agreement_test")
    if not os.path.exists(test):
        sys.exit("%s is not built" % test)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "windows.bin")
        cmd = [sys.executable, os.path.join(here, "agreement_windows.py"), "--out", out,
               "--scenes-per-image", str(args.scenes_per_image)]
        if args.data:
            cmd += ["--data", args.data]
        subprocess.run(cmd, check=True)
        if not os.path.exists(out):
            sys.exit("no windows were made")
        env = dict(os.environ, QM_FACE_AGREEMENT_FILE=out)
        return subprocess.run([test], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
