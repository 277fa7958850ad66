#!/usr/bin/env bash
# The one list of Debian packages the build, the tests and CI need.
# Sourced by build.sh and test.sh: qm_ensure_deps installs what is missing when
# run as root, and otherwise names the missing packages and fails.

QM_HOST_PACKAGES=(
  cmake ninja-build make g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  zlib1g-dev libpng-dev libicu-dev
)
QM_ARM_PACKAGES=(
  g++-arm-linux-gnueabihf qemu-user
  libgtest-dev:armhf zlib1g-dev:armhf libpng-dev:armhf libicu-dev:armhf
)
# Independent references that tests and benchmarks compare against (never linked
# into the library; the OpenCV -dev packages serve the benchmarks only).
QM_REFERENCE_PACKAGES=(
  python3 python3-numpy python3-opencv opencv-data ffmpeg
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libopencv-objdetect-dev
  python3-scipy python3-pil python3-png python3-skimage file
  libjpeg-turbo-progs libturbojpeg0-dev libjpeg62-turbo-dev jpeginfo imagemagick
  pngcheck giflib-tools libgif-dev libimage-exiftool-perl exiv2 icc-profiles-free
  libyuv0 libyuv-dev
)

qm_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

qm_ensure_deps() {
  local want=("${QM_HOST_PACKAGES[@]}" "${QM_ARM_PACKAGES[@]}" "${QM_REFERENCE_PACKAGES[@]}")
  local missing
  mapfile -t missing < <(qm_missing_packages "${want[@]}")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages (install them as root): ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx armhf || dpkg --add-architecture armhf
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
