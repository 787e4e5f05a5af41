#!/usr/bin/env bash
# Applying a 33-point cube to a 3840 x 2160 picture: tintwell's render path 0
# (one core and both), OpenColorIO 2.1's CPU processor and FFmpeg's lut3d
# filter (one thread, planar float and 16-bit), printed as one table; then
# the whole commands on an uncompressed float TIFF and a zip float EXR of
# that picture, reading and writing included: `tintwell apply` against
# `ocioconvert --lut`, with a plain `oiiotool` copy for reference (least of
# RUNS turns each), and the peak memory of both on a 16384 x 8192 picture.
# Usage: bench/bench_apply.sh [build-dir]     (default: build)
#        WHOLE_ONLY=1 bench/bench_apply.sh    (the whole-command tables only)
#        SKIP_MEMORY=1 ...                    (without the large picture)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
FRAMES=${FRAMES:-10}
RUNS=${RUNS:-5}

cmake --build "$BUILD" -j2 --target bench_apply tintwell tintwell-apply >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bench/bench_apply" --write-inputs "$WORK"

# Whole commands: wall, user and system seconds of every run. The commands
# take turns, so that a change in the machine's load reaches all of them;
# the least wall and the least CPU time of each are kept. One untimed run
# first fills the page cache. Two pictures: an uncompressed float TIFF and
# a zip-compressed float EXR, where the codec's time dominates.
timed() { # label command...
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$WORK/time.txt" "$@" >/dev/null 2>&1
  echo "$label $(cat "$WORK/time.txt")" >>"$WORK/whole.txt"
}
: >"$WORK/whole.txt"
for ext in tif exr; do
  OURS=("$BUILD/cli/tintwell" apply "$WORK/lut.cube" "$WORK/input.$ext" "$WORK/ours.$ext")
  THEIRS=(ocioconvert --lut "$WORK/lut.cube" "$WORK/input.$ext" "$WORK/theirs.$ext")
  COPY=(oiiotool "$WORK/input.$ext" -o "$WORK/copy.$ext")
  "${OURS[@]}" >/dev/null 2>&1 && "${THEIRS[@]}" >/dev/null 2>&1 && "${COPY[@]}" >/dev/null 2>&1
  for _ in $(seq "$RUNS"); do
    timed "tintwell-$ext" "${OURS[@]}"
    timed "ocioconvert-$ext" "${THEIRS[@]}"
    timed "oiiotool-$ext" "${COPY[@]}"
  done
done
# Peak memory on a large picture: 16384 x 8192, 16-bit RGB, zip TIFF (one
# run each; the buffers, not the time, are measured).
if [ -z "${SKIP_MEMORY:-}" ]; then
  oiiotool --pattern fill:topleft=0,0,0:topright=1,0,0:bottomleft=0,1,0:bottomright=1,1,1 16384x8192 3 \
    -d uint16 --compression zip -o "$WORK/large.tif"
  timed tintwell-large "$BUILD/cli/tintwell" apply "$WORK/lut.cube" "$WORK/large.tif" "$WORK/ours-large.tif"
  timed ocioconvert-large ocioconvert --lut "$WORK/lut.cube" "$WORK/large.tif" "$WORK/theirs-large.tif"
fi
python3 - "$WORK/whole.txt" <<'PY'
import sys
runs = {}
for line in open(sys.argv[1]):
    label, wall, user, system, memory = line.split()
    runs.setdefault(label, []).append((float(wall), float(user) + float(system), int(memory)))
rows = {label: tuple(min(r[i] for r in times) for i in range(3)) for label, times in runs.items()}
names = {"tintwell": "tintwell apply (tetrahedral)", "ocioconvert": "ocioconvert --lut",
         "oiiotool": "oiiotool copy (reference)"}
pictures = {"tif": "3840 x 2160 RGB float TIFF, uncompressed", "exr": "3840 x 2160 RGB float EXR, zip"}
for ext, picture in pictures.items():
    base = rows["ocioconvert-" + ext]
    print(f"whole command, {picture}, 33-point cube")
    print(f"{'command':30} {'wall s':>7} {'CPU s':>7} {'wall/OCIO':>9} {'CPU/OCIO':>9} {'peak MB':>8}")
    for key in ("tintwell", "ocioconvert", "oiiotool"):
        wall, cpu, memory = rows[key + "-" + ext]
        print(f"{names[key]:30} {wall:7.2f} {cpu:7.2f} {wall / base[0]:9.2f} {cpu / base[1]:9.2f}"
              f" {memory / 1024:8.0f}")
print("goals: tintwell at most 0.85 of ocioconvert (TIFF), 0.6 of its wall time (zip EXR)")
if "tintwell-large" in rows:
    print("peak memory, 16384 x 8192 16-bit RGB zip TIFF, 33-point cube")
    for key in ("tintwell", "ocioconvert"):
        wall, cpu, memory = rows[key + "-large"]
        print(f"{names[key]:30} {memory / 1024:8.0f} MB  ({wall:.1f} s wall)")
    print("goal: tintwell under 300 MB")
PY
if [ -n "${WHOLE_ONLY:-}" ]; then
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
  exit 0
fi
"$BUILD/bench/bench_apply" --benchmark_min_time=2 --benchmark_format=json >"$WORK/ours.json" 2>/dev/null

# FFmpeg's time for the filter alone: the same run without lut3d is
# subtracted, which removes reading the raw frames and the null muxer.
ffmpeg_seconds() { # pix_fmt filter
  ffmpeg -hide_banner -nostdin -benchmark -threads 1 -filter_threads 1 \
    -f rawvideo -pix_fmt "$1" -s 3840x2160 -stream_loop $((FRAMES - 1)) -i "$WORK/input.$1" \
    -vf "$2" -f null - 2>&1 | sed -n 's/.*utime=\([0-9.]*\)s.*/\1/p' | tail -1
}
: >"$WORK/ffmpeg.txt"
for format in gbrpf32le gbrp16le; do
  base=$(ffmpeg_seconds "$format" "format=$format")
  for interp in trilinear tetrahedral; do
    with=$(ffmpeg_seconds "$format" "lut3d=file=$WORK/lut.cube:interp=$interp,format=$format")
    echo "$format $interp $base $with" >>"$WORK/ffmpeg.txt"
  done
done

python3 - "$WORK/ours.json" "$WORK/ffmpeg.txt" "$FRAMES" <<'PY'
import json, sys
ours = json.load(open(sys.argv[1]))
frames = int(sys.argv[3])
pixels = 3840 * 2160
rows = []
names = {
    "BM_Path0/tetrahedral:0/threads:1/real_time": ("tintwell path 0, 1 thread", "trilinear"),
    "BM_Path0/tetrahedral:1/threads:1/real_time": ("tintwell path 0, 1 thread", "tetrahedral"),
    "BM_Path0/tetrahedral:0/threads:2/real_time": ("tintwell path 0, 2 threads", "trilinear"),
    "BM_Path0/tetrahedral:1/threads:2/real_time": ("tintwell path 0, 2 threads", "tetrahedral"),
    "BM_CubeKernel/tetrahedral:0/real_time": ("tintwell cube kernel, in place", "trilinear"),
    "BM_CubeKernel/tetrahedral:1/real_time": ("tintwell cube kernel, in place", "tetrahedral"),
    "BM_OpenColorIO/tetrahedral:0/real_time": ("OpenColorIO 2.1 CPU processor", "trilinear"),
    "BM_OpenColorIO/tetrahedral:1/real_time": ("OpenColorIO 2.1 CPU processor", "tetrahedral"),
}
for b in ours["benchmarks"]:
    if b["name"] in names:
        what, interp = names[b["name"]]
        real = b["real_time"] / 1e3
        cpu = b["cpu_time"] / 1e3
        rows.append((what, interp, "RGBA float", pixels / real / 1e6, pixels / cpu / 1e6))
for line in open(sys.argv[2]):
    fmt, interp, base, withlut = line.split()
    seconds = (float(withlut) - float(base)) / frames
    rows.append(("FFmpeg 5.1 lut3d, 1 thread", interp, fmt, pixels / seconds / 1e6, pixels / seconds / 1e6))
print(f"{'implementation':34} {'interpolation':13} {'pixels':11} {'Mpx/s wall':>10} {'Mpx/s CPU':>10}")
for r in rows:
    print(f"{r[0]:34} {r[1]:13} {r[2]:11} {r[3]:10.1f} {r[4]:10.1f}")
print("(CPU column: the calling thread's CPU time; for 2 threads it misses the worker, use wall time."
      " FFmpeg: user time of the run minus a run without lut3d.)")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
