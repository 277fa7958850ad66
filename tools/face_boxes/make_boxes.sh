#!/bin/bash
# Face boxes of faces/yale and faces/orl (the face data has none), framed
# as the face model's windows are: the square whose 20 x 20 grid puts the
# eye centres at (5.5, 5.0) and (14.5, 5.0), found from dlib's 68-point
# landmarks. Installs Debian's libdlib-dev and libdlib-data when missing
# (CI never runs this; it sees only the box list).
#
#   tools/face_boxes/make_boxes.sh [DATA] > tools/face_boxes/yale_orl_boxes.txt
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=${1:-$here/../../../shared/data}
if ! dpkg -s libdlib-dev libdlib-data >/dev/null 2>&1; then
  apt-get install -y --no-install-recommends libdlib-dev libdlib-data >&2
fi
model=$(dpkg -L libdlib-data | grep 'shape_predictor_68_face_landmarks.dat' | head -1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++17 "$here/dlib_landmarks.cpp" -o "$work/dlib_landmarks" \
    $(pkg-config --cflags --libs dlib-1) >&2
/usr/bin/python3 "$here/decode_yale_orl.py" "$data" "$work" > "$work/list.txt"
"$work/dlib_landmarks" "$model" < "$work/list.txt" > "$work/eyes.txt"
/usr/bin/python3 "$here/frame_boxes.py" "$work" < "$work/eyes.txt"
