#!/usr/bin/env bash
# Builds the library for the host (x86_64) and for 32-bit ARM (armhf) and
# installs each into dist/<target>/ (headers, shared object, CMake and
# pkg-config files), ready for a camera application to take.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
qm_ensure_deps
jobs=$(nproc)

build_one() {
  local target=$1; shift
  local dir="$root/build/release-$target"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF \
        -DCMAKE_INSTALL_PREFIX="$root/dist/$target" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  cmake --install "$dir" >/dev/null
  echo "built $target -> dist/$target"
}

build_one host
build_one armhf -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake"
if [ -x "$root/dist/host/bin/qm_demo" ]; then "$root/dist/host/bin/qm_demo"; fi
