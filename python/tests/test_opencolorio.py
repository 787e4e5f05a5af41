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
