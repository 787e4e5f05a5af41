#!/usr/bin/env bash
# Sets up what the command line needs, builds only `tintwell`, and runs the
# main job on the bundled data: the sample warm film grade (a 33-point Cube
# LUT) becomes a Version 2 Kelvane DAT file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --target tintwell
mkdir -p build/demo
./build/cli/tintwell convert resources/samples/warm-film.cube build/demo/warm-film.dat \
  --title "Warm Film" --comment "Tintwell demo"
echo "The DAT file is at $(pwd)/build/demo/warm-film.dat; inspect it with:"
echo "  ./build/cli/tintwell info build/demo/warm-film.dat"
