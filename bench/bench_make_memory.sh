#!/usr/bin/env bash
# Peak memory of `tintwell make` against `ociobakelut` baking a cube of the
# same size (a curve, a matrix and a curve, written as a Resolve Cube file),
# as /usr/bin/time -v reports it (maximum resident set size). The lattice is
# size^3 points of three doubles; "over floor" takes off what the program
# holds before any cube exists (its peak at size 2).
# Usage: bench/bench_make_memory.sh [build-dir] [sizes...]   (default: build 65 256)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
shift || true
SIZES=("${@:-65 256}")
read -r -a SIZES <<<"${SIZES[*]}"

cmake --build "$BUILD" -j2 --target tintwell >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cat >"$WORK/config.ocio" <<'OCIO'
ocio_profile_version: 2
roles:
  default: linear
  reference: linear
colorspaces:
  - !<ColorSpace>
    name: linear
  - !<ColorSpace>
    name: camera
    to_scene_reference: !<GroupTransform>
      children:
        - !<ExponentTransform> {value: [2.6, 2.6, 2.6, 1]}
        - !<MatrixTransform> {matrix: [1.617, -0.537, -0.080, 0, -0.071, 1.334, -0.263, 0, -0.021, -0.227, 1.248, 0, 0, 0, 0, 1]}
  - !<ColorSpace>
    name: display
    from_scene_reference: !<ExponentTransform> {value: [2.4, 2.4, 2.4, 1], direction: inverse}
OCIO

peak() { # command... -> "peak-MB wall-seconds"
  /usr/bin/time -f "%M %e" -o "$WORK/time.txt" "$@" >/dev/null 2>&1
  awk '{printf "%.1f %.1f", $1 / 1024, $2}' "$WORK/time.txt"
}
ours() {
  peak "$BUILD/cli/tintwell" make "$WORK/ours.cube" --size "$1" --from-space "Alexa Wide Gamut" \
    --from-curve "AlexaV3LogC EI 800" --to-space "Rec. 709" --to-curve BT.1886
}
theirs() {
  peak ociobakelut --iconfig "$WORK/config.ocio" --inputspace camera --outputspace display \
    --format resolve_cube --cubesize "$1" "$WORK/theirs.cube"
}

read -r floor _ <<<"$(ours 2)"
printf "tintwell floor (size 2): %.1f MB\n" "$floor"
printf "%5s %10s %14s %10s %14s %16s %10s\n" size "lattice MB" "tintwell MB" "wall s" "ociobakelut MB" "wall s" "over floor"
for size in "${SIZES[@]}"; do
  lattice=$(awk -v n="$size" 'BEGIN { printf "%.1f", n * n * n * 24 / 1e6 / 1.048576 }')
  read -r mine mineWall <<<"$(ours "$size")"
  read -r peer peerWall <<<"$(theirs "$size")"
  ratio=$(awk -v m="$mine" -v f="$floor" -v l="$lattice" 'BEGIN { printf "%.2fx", (m - f) / l }')
  printf "%5s %10s %14s %10s %14s %16s %10s\n" "$size" "$lattice" "$mine" "$mineWall" "$peer" "$peerWall" "$ratio"
done
