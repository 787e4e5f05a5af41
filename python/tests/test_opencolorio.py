"""Cross-check of evaluation against OpenColorIO's CPU processor reading the
same Cube file."""

import numpy as np
import pytest

import tintwell

OCIO = pytest.importorskip(
    "PyOpenColorIO", reason="PyOpenColorIO is not installed (Debian: python3-pyopencolorio); cross-check skipped"
)


def opencolorio_output(path, interpolation, rgb):
    transform = OCIO.FileTransform(src=str(path), interpolation=interpolation,
                                   direction=OCIO.TRANSFORM_DIR_FORWARD)
    processor = OCIO.Config.CreateRaw().getProcessor(transform).getDefaultCPUProcessor()
    out = np.ascontiguousarray(rgb, dtype=np.float32).copy()
    processor.applyRGB(out)
    return out


@pytest.mark.parametrize(
    "which, interpolation",
    [("cube", "INTERP_TETRAHEDRAL"), ("curves", "INTERP_LINEAR")],
    ids=["3D-tetrahedral", "1D-linear"],
)
def test_matches_opencolorio(request, which, interpolation):
    path = request.getfixturevalue(which + "_path")
    rgb = np.random.default_rng(21).uniform(0.0, 1.0, (4096, 3)).astype(np.float32)
    ours = tintwell.open(path)(rgb)
    assert ours.dtype == np.float32
    np.testing.assert_allclose(ours, opencolorio_output(path, getattr(OCIO, interpolation), rgb), atol=1e-5, rtol=0)


def shaped_cube_text(shaper_size=512, cube_size=17):
    """A Resolve file: a log shaper over the scene-linear range [-0.0125, 16]
    and a graded cube (outputs leaving [0, 1]) on the log values."""
    c = 0.0125 + 1 / 256
    x = np.linspace(-0.0125, 16.0, shaper_size)
    low, high = np.log2(-0.0125 + c), np.log2(16.0 + c)
    shaper = (np.log2(x + c) - low) / (high - low)
    lines = ["LUT_1D_SIZE %d" % shaper_size, "LUT_1D_INPUT_RANGE -0.0125000000 16.0000000000",
             "LUT_3D_SIZE %d" % cube_size, ""]
    lines += ["%.10f %.10f %.10f" % (s, s * 0.97, s) for s in shaper]
    t = np.linspace(0.0, 1.0, cube_size)
    for b in t:
        for g in t:
            for r in t:
                lines.append("%.10f %.10f %.10f" % (1.2 * r * r + 0.1 * g - 0.05, g ** 1.5 + 0.05 * b * r,
                                                    0.9 * b + 0.2 * r * g - 0.02))
    return "\n".join(lines)


@pytest.mark.parametrize("interpolation, theirs_name",
                         [("tetrahedral", "INTERP_TETRAHEDRAL"), ("trilinear", "INTERP_LINEAR")])
def test_shaped_cube_matches_opencolorio(tmp_path, interpolation, theirs_name):
    path = tmp_path / "log.cube"
    path.write_text(shaped_cube_text())
    lut = tintwell.open(path)
    assert lut.shaper is not None and lut.shaper.size == 512
    assert lut.lattice_bounds == (0.0, 1.0)
    rng = np.random.default_rng(5)
    # Shadows of the log curve, mid-tones and highlights far above 1.
    rgb = np.concatenate([rng.uniform(-0.02, 0.05, (1024, 3)), rng.uniform(0.0, 18.0, (1024, 3))]).astype(np.float32)
    theirs = opencolorio_output(path, getattr(OCIO, theirs_name), rgb)
    ours = lut(rgb, interpolation=interpolation)
    # The steep start of the log curve magnifies single-precision rounding.
    np.testing.assert_allclose(ours, theirs, atol=1e-4, rtol=0)
    # One plain cube over the whole linear range is far off in the shadows.
    merged = lut.merged_shaper(17)
    assert merged.shaper is None
    assert np.abs(merged(rgb) - theirs).max() > 0.1
