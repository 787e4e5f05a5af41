#!/usr/bin/env bash
# Installs (only when missing) the Debian packages the build needs, then
# configures and builds incrementally into build/.
# Usage: scripts/setup.sh [--sanitize] [--target NAME]...
#   --sanitize     AddressSanitizer and UBSan build in build-asan/
#   --target NAME  build only NAME (repeatable), and install only what
#                  configuring and building the library and the command line
#                  need; without it everything is built: tests, benchmarks
#                  and the desktop program, with all they need.
set -euo pipefail
cd "$(dirname "$0")/.."

# What configuring needs: CMake asks for all of these, the test framework
# included, and OpenImageIO's CMake files insist on its tools being there.
BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libtbb-dev libfast-float-dev libfmt-dev nlohmann-json3-dev libpugixml-dev liblcms2-dev libtiff-dev
  libopenimageio-dev openimageio-tools libcli11-dev libgtest-dev libgmock-dev
)
# What the whole build and the test suite need besides: the desktop program,
# the benchmarks, the cross-checks and the tools the tests start.
FULL_PACKAGES=(
  libbenchmark-dev
  libopencolorio-dev opencolorio-tools ffmpeg imagemagick python3
  pybind11-dev python3-dev python3-numpy python3-pytest python3-pyopencolorio
  # Installing the Python package as its users do (pip, build, a virtual
  # environment), and running it on a Dask cluster.
  python3-pip python3-setuptools python3-wheel python3-build python3-venv python3-dask python3-distributed
  qt6-base-dev qt6-multimedia-dev libgl-dev xvfb xauth time
  # The LUT inspector's lattice scene: Qt 3D (whose Debian package leaves out
  # the Qt OpenGL development files it needs) and Mesa's software OpenGL, on
  # which its tests and benchmark draw under Xvfb.
  qt6-3d-dev libqt6opengl6-dev libgl1-mesa-dri
  # The ICC reader's cross-check: lcms2's transicc and RGB profiles Debian ships.
  liblcms2-utils icc-profiles-free colord-data
)

BUILD_DIR=build
EXTRA=()
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize)
      BUILD_DIR=build-asan
      EXTRA=(-DTINTWELL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINTWELL_BUILD_BENCH=OFF)
      ;;
    --target)
      [ $# -ge 2 ] || { echo "setup: --target needs a target name" >&2; exit 2; }
      TARGETS+=("$2")
      shift
      ;;
    *)
      echo "setup: unknown argument $1 (usage: scripts/setup.sh [--sanitize] [--target NAME]...)" >&2
      exit 2
      ;;
  esac
  shift
done

PACKAGES=("${BUILD_PACKAGES[@]}")
[ ${#TARGETS[@]} -gt 0 ] || PACKAGES+=("${FULL_PACKAGES[@]}")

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

# Configured every time: cheap once done, and it finds packages installed
# since the last run (the desktop program is left out while Qt is missing).
cmake -S . -B "$BUILD_DIR" -G Ninja "${EXTRA[@]}"
BUILD_ARGS=()
for target in "${TARGETS[@]}"; do
  BUILD_ARGS+=(--target "$target")
done
cmake --build "$BUILD_DIR" -j "$(nproc)" "${BUILD_ARGS[@]}"
