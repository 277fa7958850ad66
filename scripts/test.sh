#!/usr/bin/env bash
# Runs the whole test suite on the host, under AddressSanitizer and
# UndefinedBehaviorSanitizer, on 32-bit ARM (qemu-arm user-mode emulation),
# and runs each fuzzer for a bounded number of iterations. Warnings are errors.
# Usage: scripts/test.sh [host|asan|armhf|fuzz ...]   (default: all four)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
qm_ensure_deps
jobs=$(nproc)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(host asan armhf fuzz)

run_suite() {
  local name=$1; shift
  local dir="$root/build/test-$name"
  echo "=== $name ==="
  cmake -S "$root" -B "$dir" -G Ninja -DQM_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 900)
}

# Installs a build and builds a C program against the installed package.
check_install() {
  local name=$1; shift
  local dir="$root/build/test-$name"
  rm -rf "$dir/stage" "$dir/consumer"
  cmake --install "$dir" --prefix "$dir/stage" >/dev/null
  cmake -S "$root/tests/install_consumer" -B "$dir/consumer" -G Ninja \
        -DCMAKE_PREFIX_PATH="$dir/stage" "$@" >/dev/null
  cmake --build "$dir/consumer" >/dev/null
  local run=("$dir/consumer/consumer")
  [ "$name" = armhf ] && run=(qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH="$dir/stage/lib" "${run[@]}")
  LD_LIBRARY_PATH="$dir/stage/lib" "${run[@]}"
}

for t in "${targets[@]}"; do
  case $t in
    host)  run_suite host -DCMAKE_BUILD_TYPE=RelWithDebInfo
           check_install host ;;
    asan)  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
           run_suite asan -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BUILD_BENCH=OFF ;;
    armhf) run_suite armhf -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_BENCH=OFF \
           -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake"
           check_install armhf -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake" ;;
    fuzz)  if ls "$root"/fuzz/*_fuzz.cpp >/dev/null 2>&1; then
             CC=clang-14 CXX=clang++-14 run_suite fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
               -DQM_FUZZ=ON -DQM_SANITIZE=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF
           else echo "=== fuzz: no fuzz targets yet ==="; fi ;;
    *) echo "unknown target $t" >&2; exit 2 ;;
  esac
done
echo "all test suites passed: ${targets[*]}"
