"""Shared fixtures: small LUT files written as text here (independently of
the module's writers) and the command line the module is checked against."""

import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import tintwell

BUILD_CLI = pathlib.Path(__file__).resolve().parents[2] / "build" / "cli" / "tintwell"


def curved(rgb):
    """A smooth grade in which every output depends on the channels
    differently, so that a swapped axis or channel shows."""
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    return np.stack([0.1 + 0.8 * r * r * (0.5 + 0.5 * g), np.sqrt(g) * 0.7 + 0.2 * b, 0.3 * r + 0.6 * b * b + 0.05],
                    axis=-1)


def affine(rgb):
    """A grade that tetrahedral interpolation reproduces exactly at any lattice
    size, so resampled copies still agree point for point."""
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    return np.stack([0.1 + 0.6 * r + 0.2 * g, 0.05 + 0.3 * g + 0.5 * b, 0.2 + 0.7 * b + 0.05 * r], axis=-1)


def cube_lattice(size, grade):
    """(size, size, size, 3) samples indexed [r, g, b]."""
    axis = np.linspace(0.0, 1.0, size)
    r, g, b = np.meshgrid(axis, axis, axis, indexing="ij")
    return grade(np.stack([r, g, b], axis=-1))


def cube_text(lattice, title="Fixture"):
    """A Cube file: red varies fastest in the data lines."""
    size = lattice.shape[0]
    lines = [f'TITLE "{title}"', f"LUT_3D_SIZE {size}"]
    for b in range(size):
        for g in range(size):
            for r in range(size):
                lines.append("%.9f %.9f %.9f" % tuple(lattice[r, g, b]))
    return "\n".join(lines) + "\n"


def curves_text(curves, title="Fixture curves"):
    lines = [f'TITLE "{title}"', f"LUT_1D_SIZE {len(curves)}"]
    lines += ["%.9f %.9f %.9f" % tuple(row) for row in curves]
    return "\n".join(lines) + "\n"


@pytest.fixture
def cube_path(tmp_path):
    path = tmp_path / "curved.cube"
    path.write_text(cube_text(cube_lattice(9, curved)))
    return path


@pytest.fixture
def curves_path(tmp_path):
    x = np.linspace(0.0, 1.0, 64)
    path = tmp_path / "curves.cube"
    path.write_text(curves_text(np.stack([x**2.2, x**0.8, 0.1 + 0.8 * x], axis=-1)))
    return path


@pytest.fixture
def cube(cube_path):
    return tintwell.open(cube_path)


@pytest.fixture
def curves(curves_path):
    return tintwell.open(curves_path)


@pytest.fixture(scope="session")
def cli():
    """Runs the `tintwell` command line and returns its standard output."""
    path = os.environ.get("TINTWELL_CLI") or (str(BUILD_CLI) if BUILD_CLI.exists() else shutil.which("tintwell"))
    if not path:
        pytest.skip("the tintwell command line is not built (set TINTWELL_CLI)")

    def run(*arguments, stdin=None):
        done = subprocess.run([path, *map(str, arguments)], input=stdin, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


def cli_eval(cli, path, rgb):
    """`tintwell eval` of every colour in `rgb` (shape (n, 3))."""
    stdin = "\n".join(" ".join(repr(float(v)) for v in row) for row in rgb)
    return np.loadtxt(cli("eval", path, stdin=stdin).splitlines(), ndmin=2)
