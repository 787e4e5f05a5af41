#!/usr/bin/python3
"""Throughput of tintwell.apply and of calling the LUT (LUT(array)) on a
3840 x 2160 RGBA float32 NumPy picture through a 33-point cube, beside
PyOpenColorIO's CPU processor (applyRGBA, and apply on a PackedImageDesc)
and, when it is built, the in-process filter path of `tintwell apply`
(build/bench/bench_apply, render path 0 on both cores). The Python rows take
turns frame by frame, so that a change in the machine's load reaches all of
them; their ratios are worked out from process CPU time, the steadier figure
on a busy machine.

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


def timed(run, argument):
    start, start_cpu = time.perf_counter(), time.process_time()
    run() if argument is None else run(argument)
    return time.perf_counter() - start, time.process_time() - start_cpu


def median_seconds_in_turns(contenders, frames):
    """Median wall and process CPU seconds (all threads) of each contender's
    run over `frames` rounds in which every contender runs once, after one
    warm-up round; a contender's `prepare` runs untimed before each call and
    hands the call its argument."""
    times = [([], []) for _ in contenders]
    for frame in range(frames + 1):
        for (run, prepare), (walls, cpus) in zip(contenders, times):
            wall, cpu = timed(run, prepare())
            if frame:
                walls.append(wall)
                cpus.append(cpu)
    return [(statistics.median(walls), statistics.median(cpus)) for walls, cpus in times]


def opencolorio_processor(lut, interpolation):
    try:
        import PyOpenColorIO as OCIO
    except ImportError:
        return None, None
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "bench.cube"
        lut.write(path, variant="High Precision")
        transform = OCIO.FileTransform(src=str(path), direction=OCIO.TRANSFORM_DIR_FORWARD,
                                       interpolation=OCIO.INTERP_LINEAR if interpolation == "trilinear"
                                       else OCIO.INTERP_TETRAHEDRAL)
        return OCIO, OCIO.Config.CreateRaw().getProcessor(transform).getDefaultCPUProcessor()


def python_rows(lut, picture, frames, interpolation):
    """(name, interpolation, run, prepare) for every Python contender."""
    nothing = lambda: None
    rows = [("tintwell.apply (Python)", lambda: tintwell.apply(lut, picture, interpolation), nothing),
            ("tintwell LUT(array) (Python)", lambda: lut(picture, interpolation), nothing)]
    OCIO, processor = opencolorio_processor(lut, interpolation)
    if processor:
        height, width, channels = picture.shape
        # In place on a fresh copy each frame; the copy is not timed. The
        # PackedImageDesc copies the array when it is made, also untimed.
        rows.append((f"PyOpenColorIO {OCIO.__version__} applyRGBA", processor.applyRGBA, picture.copy))
        rows.append((f"PyOpenColorIO {OCIO.__version__} apply(Packed)", processor.apply,
                     lambda: OCIO.PackedImageDesc(picture, width, height, channels)))
    timings = median_seconds_in_turns([(run, prepare) for _, run, prepare in rows], frames)
    return [(name, interpolation, wall, cpu) for (name, _, _), (wall, cpu) in zip(rows, timings)]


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
        rows += python_rows(lut, picture, arguments.frames, interpolation)
    rows += filter_path_rows(arguments.bench_apply)

    print(f"{'implementation':36} {'interpolation':13} {'ms/frame':>9} {'Mpx/s':>8} {'Mpx/CPU-s':>10}")
    for name, interpolation, wall, cpu in rows:
        per_cpu = f"{PIXELS / cpu / 1e6:10.1f}" if cpu else f"{'-':>10}"
        print(f"{name:36} {interpolation:13} {wall * 1e3:9.1f} {PIXELS / wall / 1e6:8.1f} {per_cpu}")
    wall = {(name, interpolation): seconds for name, interpolation, seconds, _ in rows}
    cpu = {(name, interpolation): seconds for name, interpolation, _, seconds in rows}
    apply, call = "tintwell.apply (Python)", "tintwell LUT(array) (Python)"
    packed = next((name for name, *_ in rows if name.endswith("apply(Packed)")), None)
    rgba = next((name for name, *_ in rows if name.endswith("applyRGBA")), None)
    for interpolation in ("trilinear", "tetrahedral"):
        print(f"{interpolation}: LUT(array) takes {cpu[(call, interpolation)] / cpu[(apply, interpolation)]:.2f}x "
              "the CPU time of tintwell.apply (goal <= 1.1)")
        if packed:
            print(f"{interpolation}: LUT(array) runs at {wall[(packed, interpolation)] / wall[(call, interpolation)]:.2f}x "
                  "the wall-clock throughput of OpenColorIO's apply(PackedImageDesc) (goal >= 2)")
        if rgba:
            print(f"{interpolation}: tintwell.apply runs at "
                  f"{wall[(rgba, interpolation)] / wall[(apply, interpolation)]:.2f}x OpenColorIO's applyRGBA "
                  "wall-clock throughput (goal >= 4)")
        filter_path = ("tintwell apply filter path (C++)", interpolation)
        if filter_path in wall:
            print(f"{interpolation}: tintwell.apply has {wall[filter_path] / wall[(apply, interpolation)]:.2f} of the "
                  "C++ filter path's throughput (goal >= 0.9)")
    for name in (apply, call):
        print(f"{name}: trilinear takes {cpu[(name, 'trilinear')] / cpu[(name, 'tetrahedral')]:.2f}x the CPU time "
              "of tetrahedral (goal: level, <= 1.1)")
    print(f"load average: {' '.join(open('/proc/loadavg').read().split()[:3])} on {os.cpu_count()} cores")
    return 0


if __name__ == "__main__":
    sys.exit(main())
