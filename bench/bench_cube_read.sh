#!/usr/bin/env bash
# Reads a generated 65-point Cube file (~7.5 MB), a 65-point 16-bit
# Lustre 3DL file (~5 MB), a 65-point Imageworks 3D LUT (~10 MB), a
# 65536-entry Imageworks 1D LUT of three components (~1.7 MB), a 65-point
# Common LUT Format LUT3D in 32-bit floats (~8 MB), a 65-point cineSpace
# LUT with a 1024-point uneven pre-LUT (~7.5 MB), a 65-point Houdini 3D LUT
# (~8 MB), a 65-point Truelight cube with a 1024-entry input curve (~8 MB)
# and a 65-point Iridas look (~7 MB) with our
# readers and with OpenColorIO 2.1 side by side, times writing the Cube LUT
# back as "Resolve", and measures the peak memory of `tintwell info` on the Cube file.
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
SPI3D="$WORK/bench-65.spi3d"
SPI1D="$WORK/bench-65536.spi1d"
python3 - "$SPI3D" "$SPI1D" <<'PY'
import math, sys
n = 65
with open(sys.argv[1], "w") as out:
    out.write("SPILUT 1.0\n3 3\n65 65 65\n")
    lines = []
    for r in range(n):
        for g in range(n):
            for b in range(n):  # blue fastest, as writers put the points
                x, y, z = r / 64, g / 64, b / 64
                rgb = (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x)
                lines.append("%d %d %d %.6f %.6f %.6f" % ((r, g, b) + rgb))
    out.write("\n".join(lines) + "\n")
length = 65536
with open(sys.argv[2], "w") as out:
    out.write("Version 1\nFrom -0.125 2\nLength %d\nComponents 3\n{\n" % length)
    for i in range(length):
        x = -0.125 + 2.125 * i / (length - 1)
        out.write("%.6f %.6f %.6f\n" % (x * 1.1, max(x, 0) ** 0.45, 0.2 + 0.7 * x))
    out.write("}\n")
PY
CLF="$WORK/bench-65.clf"
python3 - "$CLF" <<'PY'
import math, sys
n = 65
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<ProcessList id="bench" compCLFversion="3">\n'
              '    <LUT3D inBitDepth="32f" outBitDepth="32f" interpolation="tetrahedral">\n'
              '        <Array dim="65 65 65 3">\n')
    lines = []
    for r in range(n):
        for g in range(n):
            for b in range(n):  # blue fastest
                x, y, z = r / 64, g / 64, b / 64
                rgb = (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x)
                lines.append("%.8g %.8g %.8g" % rgb)
    out.write("\n".join(lines) + "\n        </Array>\n    </LUT3D>\n</ProcessList>\n")
PY
CSP="$WORK/bench-65.csp"
python3 - "$CSP" <<'PY'
import math, sys
n, points = 65, 1024
# A pre-LUT from scene-linear [-0.0125, 16] onto a log curve, its inputs
# spaced evenly in the log, as ociobakelut writes one.
low, high = math.log2(0.0039), math.log2(16.0164)
inputs = ["%.6f" % (2 ** (low + (high - low) * i / (points - 1)) - 0.0164) for i in range(points)]
outputs = ["%.6f" % (i / (points - 1)) for i in range(points)]
with open(sys.argv[1], "w") as out:
    out.write("CSPLUTV100\n3D\n\nBEGIN METADATA\nEND METADATA\n\n")
    for channel in range(3):
        out.write("%d\n%s\n%s\n" % (points, " ".join(inputs), " ".join(outputs)))
    out.write("\n%d %d %d\n" % (n, n, n))
    lines = []
    for b in range(n):
        for g in range(n):
            for r in range(n):  # red fastest
                x, y, z = r / 64, g / 64, b / 64
                lines.append("%.6f %.6f %.6f" % (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x))
    out.write("\n".join(lines) + "\n")
PY
HOUDINI="$WORK/bench-65-houdini.lut"
python3 - "$HOUDINI" <<'PY'
import math, sys
n = 65
with open(sys.argv[1], "w") as out:
    out.write("Version\t\t2\nFormat\t\tany\nType\t\t3D\nFrom\t\t0.000000 1.000000\nTo\t\t0.000000 1.000000\n"
              "Black\t\t0.000000\nWhite\t\t1.000000\nLength\t\t65\nLUT:\n {\n")
    lines = []
    for b in range(n):
        for g in range(n):
            for r in range(n):  # red fastest
                x, y, z = r / 64, g / 64, b / 64
                rgb = (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x)
                lines.append("\t%.6f %.6f %.6f" % rgb)
    out.write("\n".join(lines) + "\n }\n")
PY
TRUELIGHT="$WORK/bench-65.cub"
python3 - "$TRUELIGHT" <<'PY'
import math, sys
n, m = 65, 1024
with open(sys.argv[1], "w") as out:
    out.write("# Truelight Cube v2.0\n# lutLength %d\n# iDims     3\n# oDims     3\n# width     %d %d %d\n\n# InputLUT\n"
              % (m, n, n, n))
    for i in range(m):
        v = i / (m - 1) * (n - 1)
        out.write("%.6f %.6f %.6f\n" % (v, v, v))
    out.write("\n# Cube\n")
    lines = []
    for b in range(n):
        for g in range(n):
            for r in range(n):  # red fastest
                x, y, z = r / 64, g / 64, b / 64
                rgb = (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x)
                lines.append("%.6f %.6f %.6f" % rgb)
    out.write("\n".join(lines) + "\n# end\n")
PY
LOOK="$WORK/bench-65.look"
python3 - "$LOOK" <<'PY'
import math, struct, sys
n = 65
samples = []
for b in range(n):
    for g in range(n):
        for r in range(n):  # red fastest, as the format stores them
            x, y, z = r / 64, g / 64, b / 64
            samples += (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x)
digits = struct.pack("<%df" % len(samples), *samples).hex().upper()
lines = "\n".join("      " + digits[i:i + 64] for i in range(0, len(digits), 64))
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" ?>\n<look>\n  <shaders/>\n  <LUT>\n    <size>"%d"</size>\n    <data>"\n%s"\n    </data>\n  </LUT>\n</look>\n' % (n, lines))
PY
for file in "$CUBE" "$THREEDL" "$SPI3D" "$SPI1D" "$CLF" "$CSP" "$HOUDINI" "$TRUELIGHT" "$LOOK"; do
  echo "file: $(du -h "$file" | cut -f1) ($(stat -c %s "$file") bytes) $(basename "$file")"
done
echo
# Medians of five runs each; wall time, since the writer uses every core.
TINTWELL_BENCH_CUBE="$CUBE" TINTWELL_BENCH_3DL="$THREEDL" TINTWELL_BENCH_SPI3D="$SPI3D" TINTWELL_BENCH_SPI1D="$SPI1D" \
  TINTWELL_BENCH_CLF="$CLF" TINTWELL_BENCH_CSP="$CSP" TINTWELL_BENCH_HOUDINI="$HOUDINI" TINTWELL_BENCH_TRUELIGHT="$TRUELIGHT" \
  TINTWELL_BENCH_LOOK="$LOOK"   "$BUILD_DIR/bench/bench_cube_read" --benchmark_min_time=0.5 \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"/ {
      name = $1; gsub(/"|BM_|_median/, "", name); ms[name] = $3  # real_time, in the unit each benchmark sets (ms)
      printf "%-40s %8.2f ms\n", name, ms[name] }
    END {
      if ("ReadCubeOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (Cube)", ms["ReadCubeOpenColorIO"] / ms["ReadCubeTintwell"]
      if ("Read3DLOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (3DL)", ms["Read3DLOpenColorIO"] / ms["Read3DLTintwell"]
      if ("ReadSpi3DOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (spi3d)", ms["ReadSpi3DOpenColorIO"] / ms["ReadSpi3DTintwell"]
      if ("ReadSpi1DOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (spi1d)", ms["ReadSpi1DOpenColorIO"] / ms["ReadSpi1DTintwell"]
      if ("ReadCLFOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (clf)", ms["ReadCLFOpenColorIO"] / ms["ReadCLFTintwell"]
      if ("ReadCSPOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (csp)", ms["ReadCSPOpenColorIO"] / ms["ReadCSPTintwell"]
      if ("ReadHoudiniOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (houdini)", ms["ReadHoudiniOpenColorIO"] / ms["ReadHoudiniTintwell"]
      if ("ReadTruelightOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (truelight)", ms["ReadTruelightOpenColorIO"] / ms["ReadTruelightTintwell"]
      if ("ReadLookOpenColorIO" in ms)
        printf "%-40s %8.1fx (goal 10x)\n", "OpenColorIO time / ours (Iridas look)", ms["ReadLookOpenColorIO"] / ms["ReadLookTintwell"]
      printf "%-40s %8.2f (goal at most 1)\n", "writing / reading", ms["WriteCubeResolve"] / ms["ReadCubeTintwell"] }'
echo
PEAK_KB=$(/usr/bin/time -v "$BUILD_DIR/cli/tintwell" info "$CUBE" 2>&1 >/dev/null |
  awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
printf "%-40s %8.1f MB (limit 64 MB)\n" "peak memory of tintwell info" "$(echo "$PEAK_KB / 1024" | bc -l)"
