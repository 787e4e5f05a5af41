"""tintwell.apply on NumPy pictures: the filter path of `tintwell apply`."""

import numpy as np
import pytest

import tintwell
from conftest import affine, cube_lattice
from png16 import read_png16, write_png16

INTERPOLATIONS = ["trilinear", "tetrahedral"]


@pytest.fixture
def picture():
    """A float picture with values inside [0, 1]."""
    return np.random.default_rng(11).uniform(0.0, 1.0, (37, 53, 4)).astype(np.float32)


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
def test_same_pixels_as_tintwell_apply(tmp_path, cube_path, cli, interpolation):
    image = np.random.default_rng(12).integers(0, 65536, (24, 31, 3), dtype=np.uint16)
    write_png16(tmp_path / "in.png", image)
    cli("apply", "--interpolation", interpolation, cube_path, tmp_path / "in.png", tmp_path / "out.png")
    expected = read_png16(tmp_path / "out.png")
    np.testing.assert_array_equal(tintwell.apply(tintwell.open(cube_path), image, interpolation), expected)


@pytest.mark.parametrize("interpolation", INTERPOLATIONS)
@pytest.mark.parametrize("which", ["cube", "curves"])
def test_float_pictures_follow_the_lut(request, picture, interpolation, which):
    lut = request.getfixturevalue(which)
    result = tintwell.apply(lut, picture, interpolation)
    assert result.dtype == np.float32 and result.shape == picture.shape
    # The filters interpolate in single precision (curves through a
    # 4096-entry table), so they agree with the double lookup closely.
    tolerance = 1e-5 if which == "cube" else 2e-4
    np.testing.assert_allclose(result[..., :3], lut(picture[..., :3], interpolation), atol=tolerance)
    np.testing.assert_array_equal(result[..., 3], picture[..., 3])


@pytest.mark.parametrize("dtype, scale", [(np.uint8, 255), (np.uint16, 65535)])
@pytest.mark.parametrize("channels", [3, 4])
def test_integer_pictures_are_code_values(dtype, scale, channels):
    lut = tintwell.LUT(cube_lattice(9, affine))
    codes = np.random.default_rng(13).integers(0, scale + 1, (16, 20, channels)).astype(dtype)
    result = tintwell.apply(lut, codes)
    assert result.dtype == dtype and result.shape == codes.shape
    expected = lut(codes[..., :3].astype(np.float64) / scale) * scale
    assert np.abs(result[..., :3].astype(np.float64) - expected).max() <= 0.5 + scale * 1e-5
    if channels == 4:
        np.testing.assert_array_equal(result[..., 3], codes[..., 3])


def test_three_and_four_channels_give_the_same_colours(cube, picture):
    np.testing.assert_array_equal(tintwell.apply(cube, picture[..., :3]), tintwell.apply(cube, picture)[..., :3])


def test_input_bounds_are_moved_to_unit_range_first(picture):
    wide = tintwell.LUT(cube_lattice(9, affine), input_bounds=(-1.0, 2.0))
    np.testing.assert_allclose(tintwell.apply(wide, picture)[..., :3], wide(picture[..., :3]), atol=1e-5)


def test_out_of_range_and_non_finite_samples_are_clamped(cube):
    picture = np.array([[[np.nan, 0.5, 0.5, 1.0], [np.inf, -np.inf, 2.0, 1.0], [-3.0, 0.5, 0.5, np.nan]]],
                       np.float32)
    clamped = np.array([[[0.0, 0.5, 0.5, 1.0], [1.0, 0.0, 1.0, 1.0], [0.0, 0.5, 0.5, np.nan]]], np.float32)
    result = tintwell.apply(cube, picture)
    assert np.isfinite(result[..., :3]).all()
    np.testing.assert_array_equal(result, tintwell.apply(cube, clamped))


def test_non_contiguous_pictures_give_the_contiguous_result(cube, picture):
    flipped = picture[:, ::-1]
    np.testing.assert_array_equal(tintwell.apply(cube, flipped), tintwell.apply(cube, np.ascontiguousarray(flipped)))


def test_the_input_is_left_alone(cube, picture):
    before = picture.copy()
    tintwell.apply(cube, picture)
    np.testing.assert_array_equal(picture, before)


@pytest.mark.parametrize(
    "image, error",
    [
        (np.zeros((4, 4, 3), np.float64), TypeError),
        (np.zeros((4, 4, 3), np.int32), TypeError),
        (np.zeros((4, 4, 2), np.float32), ValueError),
        (np.zeros((16, 3), np.float32), ValueError),
        ([[[0.5, 0.5, 0.5]]], TypeError),
    ],
    ids=["float64", "int32", "two-channels", "flat", "list"],
)
def test_refuses_other_pictures(cube, image, error):
    with pytest.raises(error):
        tintwell.apply(cube, image)


def test_unknown_interpolation_is_refused(cube, picture):
    with pytest.raises(ValueError, match="interpolation"):
        tintwell.apply(cube, picture, "nearest")
