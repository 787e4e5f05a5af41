#!/usr/bin/python3
"""Throughput of tintwell.apply on a 3840 x 2160 RGBA float32 NumPy picture
through a 33-point cube, beside PyOpenColorIO's CPU processor (applyRGBA) and,
when it is built, the in-process filter path of `tintwell apply`
(build/bench/bench_apply, render path 0 on both cores).

Usage: PYTHONPATH=build /usr/bin/python3 bench/bench_python_apply.py [--frames N] [--bench-apply PATH]
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import tintwell

WIDTH, HEIGHT, CUBE_SIZE = 3840, 2160, 33
PIXELS = WIDTH * HEIGHT


def curved(rgb):
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    return np.stack([0.1 + 0.8 * r * r * (0.5 + 0.5 * g), np.sqrt(g) * 0.7 + 0.2 * b, 0.3 * r + 0.6 * b * b + 0.05],
                    axis=-1)


def bench_cube():
    axis = np.linspace(0.0, 1.0, CUBE_SIZE)
    r, g, b = np.meshgrid(axis, axis, axis, indexing="ij")
    return tintwell.LUT(curved(np.stack([r, g, b], axis=-1)))


def bench_picture():
    """A gradient with noise, so that every cell and tetrahedron is visited."""
    random = np.random.default_rng(1)
    x = np.linspace(0.0, 1.0, WIDTH, endpoint=False, dtype=np.float32)[None, :]
    y = np.linspace(0.0, 1.0, HEIGHT, endpoint=False, dtype=np.float32)[:, None]
    noise = lambda: random.uniform(-0.1, 0.1, (HEIGHT, WIDTH)).astype(np.float32)
    picture = np.empty((HEIGHT, WIDTH, 4), np.float32)
    picture[..., 0] = np.clip(x + noise(), 0, 1)
    picture[..., 1] = np.clip(y + noise(), 0, 1)
    picture[..., 2] = np.clip(0.5 + noise() * 5, 0, 1)
    picture[..., 3] = 1.0
    return picture


def median_seconds(run, frames, prepare=lambda: None):
    """Median wall and process CPU seconds (all threads) of `run` over
    `frames` calls, after one warm-up; `prepare` runs untimed before each
    call. On a busy machine the CPU figure is the steadier one."""
    walls, cpus = [], []
    for frame in range(frames + 1):
        argument = prepare()
        start, start_cpu = time.perf_counter(), time.process_time()
        run() if argument is None else run(argument)
        if frame:
            walls.append(time.perf_counter() - start)
            cpus.append(time.process_time() - start_cpu)
    return statistics.median(walls), statistics.median(cpus)


def opencolorio_row(lut, picture, frames, interpolation):
    try:
        import PyOpenColorIO as OCIO
    except ImportError:
        return None
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "bench.cube"
        lut.write(path, variant="High Precision")
        transform = OCIO.FileTransform(src=str(path), direction=OCIO.TRANSFORM_DIR_FORWARD,
                                       interpolation=OCIO.INTERP_LINEAR if interpolation == "trilinear"
                                       else OCIO.INTERP_TETRAHEDRAL)
        processor = OCIO.Config.CreateRaw().getProcessor(transform).getDefaultCPUProcessor()
    # In place on a fresh copy each frame; the copy is not timed.
    wall, cpu = median_seconds(lambda frame: processor.applyRGBA(frame), frames, prepare=picture.copy)
    return f"PyOpenColorIO {OCIO.__version__} applyRGBA", interpolation, wall, cpu


def filter_path_rows(bench_apply):
    """Render path 0 on both cores, in process, from the C++ benchmark."""
    if not bench_apply or not os.access(bench_apply, os.X_OK):
        return []
    done = subprocess.run([bench_apply, "--benchmark_filter=BM_Path0/.*/threads:2", "--benchmark_format=json",
                           "--benchmark_min_time=2"], capture_output=True, text=True, check=True)
    rows = []
    for entry in json.loads(done.stdout)["benchmarks"]:
        interpolation = "tetrahedral" if "tetrahedral:1" in entry["name"] else "trilinear"
        # Its CPU time counts the calling thread only: not comparable.
        rows.append(("tintwell apply filter path (C++)", interpolation, entry["real_time"] / 1e3, None))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--frames", type=int, default=10)
    default_bench = pathlib.Path(__file__).resolve().parents[1] / "build" / "bench" / "bench_apply"
    parser.add_argument("--bench-apply", default=str(default_bench))
    arguments = parser.parse_args()

    lut, picture = bench_cube(), bench_picture()
    rows = []
    for interpolation in ("trilinear", "tetrahedral"):
        wall, cpu = median_seconds(lambda: tintwell.apply(lut, picture, interpolation), arguments.frames)
        rows.append(("tintwell.apply (Python)", interpolation, wall, cpu))
        rows.append(opencolorio_row(lut, picture, arguments.frames, interpolation))
    rows += filter_path_rows(arguments.bench_apply)
    rows = [row for row in rows if row]

    print(f"{'implementation':36} {'interpolation':13} {'ms/frame':>9} {'Mpx/s':>8} {'Mpx/CPU-s':>10}")
    for name, interpolation, wall, cpu in rows:
        per_cpu = f"{PIXELS / cpu / 1e6:10.1f}" if cpu else f"{'-':>10}"
        print(f"{name:36} {interpolation:13} {wall * 1e3:9.1f} {PIXELS / wall / 1e6:8.1f} {per_cpu}")
    speed = {(name.split()[0], interpolation): PIXELS / wall for name, interpolation, wall, _ in rows}
    for interpolation in ("trilinear", "tetrahedral"):
        ours = speed[("tintwell.apply", interpolation)]
        if ("PyOpenColorIO", interpolation) in speed:
            print(f"{interpolation}: {ours / speed[('PyOpenColorIO', interpolation)]:.2f}x OpenColorIO's wall-clock "
                  "throughput (goal >= 4)")
        if ("tintwell", interpolation) in speed:
            print(f"{interpolation}: {ours / speed[('tintwell', interpolation)]:.2f} of the C++ filter path's "
                  "(goal >= 0.9)")
    print(f"load average: {' '.join(open('/proc/loadavg').read().split()[:3])} on {os.cpu_count()} cores")
    return 0


if __name__ == "__main__":
    sys.exit(main())
