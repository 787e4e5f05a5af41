#!/usr/bin/env python3
"""Writes the Nuke VF sample files of tests/files/nukeVF from known numbers:
a grade whose outputs leave [0, 1], on lattices of 2 and 3 points, blue
fastest, under global transforms of each kind the reader tells apart (none,
the identity pre-scaled by the size, scales only, cross terms), and a few
damaged files named for their fault. Usage: scripts/make_nukevf_samples.py"""

import pathlib

FOLDER = pathlib.Path(__file__).resolve().parent.parent / "tests" / "files" / "nukeVF"


def grade(r, g, b):
    return (1.3 * r * r - 0.15 + 0.1 * g, 0.5 * g + 0.75 * b * b - 0.1, b * (1.1 + 0.3 * r) - 0.05)


def data_lines(size):
    lines = []
    for r in range(size):
        for g in range(size):
            for b in range(size):  # blue fastest
                x = [i / (size - 1) for i in (r, g, b)]
                lines.append("%.6f %.6f %.6f" % grade(*x))
    return lines


def vf(size, transform, lines=None, grid=None):
    text = "#Inventor V2.1 ascii\n#Nuke Vectorfield File\n\ngrid_size %s\n" % (grid or "%d %d %d" % (size, size, size))
    text += "element_size 1 1 1\nworld_origin 0 0 0\n"
    if transform is not None:
        text += "global_transform %s\n" % " ".join("%.6g" % v for v in transform)
    text += "data\n" + "\n".join(data_lines(size) if lines is None else lines) + "\n"
    return text


def prescaled(matrix, size):
    """A 3x3 matrix as the 4x4 row-major global transform Nuke writes."""
    rows = [[v / size for v in row] + [0] for row in matrix]
    return [v for row in rows for v in row] + [0, 0, 0, 1]


SAMPLES = {
    "no-transform-2.vf": vf(2, None),
    "identity-transform-3.vf": vf(3, prescaled([[1, 0, 0], [0, 1, 0], [0, 0, 1]], 3)),
    "scales-only-3.vf": vf(3, prescaled([[0.8, 0, 0], [0, 1.25, 0], [0, 0, 0.5]], 3)),
    "cross-terms-3.vf": vf(3, prescaled([[0.7, 0.2, 0.1], [0.1, 0.8, 0.1], [0, 0.25, 0.75]], 3)),
    "unequal-grid.vf": vf(2, None, grid="2 2 3"),
    "short-data.vf": vf(2, None, lines=data_lines(2)[:7]),
    "absurd-grid.vf": vf(2, None, grid="100000 100000 100000"),
    "junk-in-data.vf": vf(2, None, lines=data_lines(2)[:3] + ["0.1 0.2 0.3abc"] + data_lines(2)[4:]),
}

for name, text in SAMPLES.items():
    (FOLDER / name).write_text(text)
