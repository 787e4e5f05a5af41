#!/usr/bin/env bash
# Installs (only when missing) every Debian package the build, the tests and
# the benchmarks need, then configures and builds incrementally into build/.
# Usage: scripts/setup.sh [--sanitize]   (sanitizer build goes to build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libtbb-dev libfast-float-dev libfmt-dev nlohmann-json3-dev libpugixml-dev liblcms2-dev
  libopenimageio-dev openimageio-tools libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libopencolorio-dev opencolorio-tools ffmpeg python3
  pybind11-dev python3-dev python3-numpy python3-pytest python3-pyopencolorio
  qt6-base-dev qt6-multimedia-dev libgl-dev xvfb xauth time
)

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=build
EXTRA=()
if [ "${1:-}" = "--sanitize" ]; then
  BUILD_DIR=build-asan
  EXTRA=(-DTINTWELL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINTWELL_BUILD_BENCH=OFF)
fi

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja "${EXTRA[@]}"
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
