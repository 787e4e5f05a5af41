#!/usr/bin/env bash
# Whole-process time of small `tintwell` commands against their peers, each
# pair run in turn so that a change in the machine's load reaches both:
#   tintwell formats, eval of a 17-point cube   against /bin/true   (goal: at most 2x)
#   tintwell apply --help                        against tintwell formats (goal: at most 1x)
#   opening 65-point Cube, 3DL and ITX files     against ociochecklut (goal: at least 10x faster)
#   a 1920 x 1080 PNG through a 33-point cube    against ffmpeg -vf lut3d (goal: at most 1x)
# CPU time is user plus system time of the process and its threads, as the
# kernel accounts it; medians of RUNS pairs (of HEAVY_RUNS for the pictures).
# Usage: bench/bench_startup.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-30}
HEAVY_RUNS=${HEAVY_RUNS:-5}
cmake --build "$BUILD" -j2 --target tintwell tintwell-apply >/dev/null
TINTWELL=$BUILD/cli/tintwell

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 - "$WORK" <<'PY'
import math, sys
work = sys.argv[1]
def cube(path, n, title):
    with open(path, "w") as out:
        out.write('TITLE "%s"\nLUT_3D_SIZE %d\n' % (title, n))
        top = n - 1
        for b in range(n):
            for g in range(n):
                for r in range(n):
                    x, y, z = r / top, g / top, b / top
                    out.write("%.6f %.6f %.6f\n" % (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x))
cube(work + "/small.cube", 17, "small")
cube(work + "/grade.cube", 33, "grade")
cube(work + "/big.cube", 65, "big")
# A 65-point Lustre 3DL file with 16-bit samples (blue fastest).
n, top = 65, 65535
with open(work + "/big.3dl", "w") as out:
    shaper = [round(i * 1024 / 64) for i in range(n)]
    shaper[-1] = 1023
    out.write("3DMESH\nMesh 6 16\n" + " ".join(map(str, shaper)) + "\n\n")
    for r in range(n):
        for g in range(n):
            for b in range(n):
                x, y, z = r / 64, g / 64, b / 64
                rgb = (x ** 0.8, 0.9 * y + 0.1 * z * z, math.sqrt(z) * 0.95 + 0.05 * x)
                out.write("%5d %5d %5d\n" % tuple(int(c * top) for c in rgb))
PY
"$TINTWELL" convert "$WORK/big.cube" "$WORK/big.itx" --format iridasITX
for kind in cube 3dl itx; do "$TINTWELL" info "$WORK/big.$kind" | grep '^Size'; done
ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1920x1080 -frames:v 1 "$WORK/frame.png"

python3 - "$WORK" "$TINTWELL" "$RUNS" "$HEAVY_RUNS" <<'PY'
import os, statistics, subprocess, sys, time
work, tintwell, runs, heavy_runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def run_once(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(command))
    return usage.ru_utime + usage.ru_stime, wall

def pair(ours, peer, count):
    run_once(ours), run_once(peer)  # fills the page cache
    rows = [(run_once(ours), run_once(peer)) for _ in range(count)]
    median = lambda values: statistics.median(values)
    return {
        "ours cpu": median([a[0] for a, _ in rows]), "peer cpu": median([b[0] for _, b in rows]),
        "ours wall": median([a[1] for a, _ in rows]), "peer wall": median([b[1] for _, b in rows]),
        "cpu ratio": median([a[0] / b[0] for a, b in rows if b[0] > 0]),
        "wall ratio": median([a[1] / b[1] for a, b in rows]),
    }

true = ["/bin/true"]
formats = [tintwell, "formats"]
cases = [
    ("tintwell formats", formats, "/bin/true", true, runs, "at most 2"),
    ("tintwell eval 17-point cube", [tintwell, "eval", work + "/small.cube", "0.5", "0.5", "0.5"],
     "/bin/true", true, runs, "at most 2"),
    ("tintwell apply --help", [tintwell, "apply", "--help"], "tintwell formats", formats, runs, "at most 1"),
]
for kind in ("cube", "3dl", "itx"):
    path = "%s/big.%s" % (work, kind)
    cases.append(("open 65-point %s" % kind.upper(), [tintwell, "eval", path, "0.5", "0.5", "0.5"],
                  "ociochecklut", ["ociochecklut", path, "0.5", "0.5", "0.5"], runs, "at most 0.1"))
cases.append(("1080p PNG through a cube",
              [tintwell, "apply", work + "/grade.cube", work + "/frame.png", work + "/ours.png"],
              "ffmpeg -vf lut3d", ["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", work + "/frame.png",
                                   "-vf", "lut3d=file=%s/grade.cube" % work, work + "/theirs.png"],
              heavy_runs, "at most 1"))

print(f"{'command':30} {'peer':18} {'ms CPU':>8} {'peer':>8} {'ms wall':>8} {'peer':>8} "
      f"{'CPU ratio':>9} {'wall ratio':>10}  goal (ratio)")
for name, ours, peer_name, peer, count, goal in cases:
    r = pair(ours, peer, count)
    print(f"{name:30} {peer_name:18} {1e3 * r['ours cpu']:8.1f} {1e3 * r['peer cpu']:8.1f} "
          f"{1e3 * r['ours wall']:8.1f} {1e3 * r['peer wall']:8.1f} {r['cpu ratio']:9.2f} "
          f"{r['wall ratio']:10.2f}  {goal}")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
