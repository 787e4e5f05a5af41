#!/usr/bin/env bash
# Reads a generated 65-point Cube file (~7.5 MB) and a 65-point 16-bit
# Lustre 3DL file (~5 MB) with our readers and with OpenColorIO 2.1 side by
# side, times writing the Cube LUT back as "Resolve", and
# measures the peak memory of `tintwell info` on the Cube file.
# Usage: bench/bench_cube_read.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
cmake --build "$BUILD_DIR" -j2 --target tintwell bench_cube_read > /dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
CUBE="$WORK/bench-65.cube"
python3 - "$CUBE" <<'PY'
import math, sys
n = 65
with open(sys.argv[1], "w") as out:
    out.write('TITLE "bench"\n# generated for the read benchmark\nLUT_3D_SIZE 65\n\n')
    lines = []
    for b in range(n):
        for g in range(n):
            for r in range(n):
                x, y, z = r / 64, g / 64, b / 64
                lines.append("%.6f %.6f %.6f" % (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x))
    out.write("\n".join(lines))
PY
THREEDL="$WORK/bench-65.3dl"
python3 - "$THREEDL" <<'PY'
import math, sys
n, top = 65, 65535
with open(sys.argv[1], "w") as out:
    shaper = [round(i * 1024 / 64) for i in range(n)]
    shaper[-1] = 1023
    out.write("# generated for the read benchmark\n\n3DMESH\nMesh 6 16\n" + " ".join(map(str, shaper)) + "\n\n")
    lines = []
    for r in range(n):
        for g in range(n):
            for b in range(n):  # blue fastest
                x, y, z = r / 64, g / 64, b / 64
                rgb = (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x)
                lines.append("%5d %5d %5d" % tuple(int(c * top) for c in rgb))
    out.write("\n".join(lines))
PY
echo "file: $(du -h "$CUBE" | cut -f1) ($(stat -c %s "$CUBE") bytes)"
echo "file: $(du -h "$THREEDL" | cut -f1) ($(stat -c %s "$THREEDL") bytes)"
echo
# Medians of five runs each; wall time, since the writer uses every core.
TINTWELL_BENCH_CUBE="$CUBE" TINTWELL_BENCH_3DL="$THREEDL" "$BUILD_DIR/bench/bench_cube_read" --benchmark_min_time=0.5 \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"/ {
      name = $1; gsub(/"|BM_|_median/, "", name); ms[name] = $3  # real_time, in the unit each benchmark sets (ms)
      printf "%-40s %8.2f ms\n", name, ms[name] }
    END {
      if ("ReadCubeOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (Cube)", ms["ReadCubeOpenColorIO"] / ms["ReadCubeTintwell"]
      if ("Read3DLOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (3DL)", ms["Read3DLOpenColorIO"] / ms["Read3DLTintwell"]
      printf "%-40s %8.2f (goal at most 1)\n", "writing / reading", ms["WriteCubeResolve"] / ms["ReadCubeTintwell"] }'
echo
PEAK_KB=$(/usr/bin/time -v "$BUILD_DIR/cli/tintwell" info "$CUBE" 2>&1 >/dev/null |
  awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
printf "%-40s %8.1f MB (limit 64 MB)\n" "peak memory of tintwell info" "$(echo "$PEAK_KB / 1024" | bc -l)"
