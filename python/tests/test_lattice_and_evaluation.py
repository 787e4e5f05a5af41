"""The lattice array and array evaluation, checked against `tintwell eval`."""

import gc

import numpy as np
import pytest

import tintwell
from conftest import affine, cli_eval, cube_lattice, cube_text, curved


def lattice_inputs(size):
    """Every lattice node's input colour, shape (size, size, size, 3), [r, g, b]."""
    return cube_lattice(size, lambda rgb: rgb)


class TestLattice:
    def test_cube_lattice_is_indexed_r_g_b(self, cube, cube_path, cli):
        nodes = np.array([[0, 0, 0], [8, 0, 0], [0, 8, 0], [0, 0, 8], [1, 2, 3], [3, 2, 1], [8, 5, 2]])
        inputs = nodes / 8.0
        expected = cli_eval(cli, cube_path, inputs)
        np.testing.assert_allclose(cube.lattice[tuple(nodes.T)], expected, atol=1e-6)

    def test_cube_lattice_matches_the_file(self, cube):
        np.testing.assert_allclose(cube.lattice, cube_lattice(9, curved), atol=1e-8)
        assert cube.lattice.shape == (9, 9, 9, 3) and cube.lattice.dtype == np.float64

    def test_cube_lattice_is_a_read_only_view_that_keeps_the_lut(self, cube_path):
        lattice = tintwell.open(cube_path).lattice
        gc.collect()
        assert not lattice.flags.writeable
        with pytest.raises(ValueError):
            lattice[0, 0, 0, 0] = 1.0
        np.testing.assert_allclose(lattice, cube_lattice(9, curved), atol=1e-8)

    def test_curves_lattice_has_one_column_per_channel(self, curves, curves_path, cli):
        assert curves.lattice.shape == (64, 3)
        x = np.linspace(0.0, 1.0, 64)[[0, 10, 63]]
        np.testing.assert_allclose(curves.lattice[[0, 10, 63]], cli_eval(cli, curves_path, np.stack([x] * 3, -1)),
                                   atol=1e-6)

    @pytest.mark.parametrize("bounds", [(0.0, 1.0), (-0.25, 2.0)])
    def test_lut_from_lattice_reproduces_it(self, cube, curves, bounds):
        for lut in (cube, curves):
            made = tintwell.LUT(lut.lattice, input_bounds=bounds)
            assert (made.kind, made.size, made.input_bounds) == (lut.kind, lut.size, bounds)
            np.testing.assert_array_equal(made.lattice, lut.lattice)

    def test_lut_from_lattice_stores_non_finite_samples_as_zero(self):
        lattice = cube_lattice(2, affine)
        lattice[1, 0, 0] = [np.nan, np.inf, -np.inf]
        made = tintwell.LUT(lattice)
        np.testing.assert_array_equal(made.lattice[1, 0, 0], [0.0, 0.0, 0.0])

    @pytest.mark.parametrize("shape", [(4, 4, 3, 3), (4, 4, 4, 4), (4, 2), (4,)])
    def test_lut_from_lattice_refuses_other_shapes(self, shape):
        with pytest.raises(ValueError, match="shape"):
            tintwell.LUT(np.zeros(shape))

    def test_identity_lattice_is_the_node_inputs(self):
        np.testing.assert_allclose(tintwell.LUT.identity(5).lattice, lattice_inputs(5), atol=1e-12)
        np.testing.assert_allclose(tintwell.LUT.identity(5, "1D").lattice, np.linspace(0, 1, 5)[:, None] * [1, 1, 1])


class TestEvaluation:
    @pytest.fixture
    def colours(self):
        random = np.random.default_rng(7)
        inside = random.uniform(0.0, 1.0, (200, 3))
        edges = np.array([[-0.5, 0.5, 1.5], [2.0, -1.0, 0.25], [np.nan, 0.5, 0.5], [np.inf, -np.inf, 0.2]])
        return np.concatenate([inside, edges])

    @pytest.mark.parametrize("which", ["cube", "curves"])
    def test_matches_tintwell_eval_including_out_of_range_and_non_finite(self, request, cli, colours, which):
        path = request.getfixturevalue(which + "_path")
        lut = tintwell.open(path)
        result = lut(colours)
        assert np.isfinite(result).all()
        np.testing.assert_allclose(result, cli_eval(cli, path, colours), atol=2e-6)

    @pytest.mark.parametrize("dtype", [np.float32, np.float64])
    @pytest.mark.parametrize("shape", [(3,), (10, 3), (4, 5, 3), (2, 3, 4, 3)])
    def test_keeps_shape_and_type(self, cube, dtype, shape):
        rgb = np.random.default_rng(1).uniform(0, 1, shape).astype(dtype)
        result = cube(rgb)
        assert result.shape == shape and result.dtype == dtype
        np.testing.assert_allclose(result.reshape(-1, 3), cube(rgb.reshape(-1, 3).astype(np.float64)),
                                   rtol=0, atol=1e-6 if dtype == np.float32 else 0)

    def test_alpha_is_passed_through(self, cube):
        rgba = np.random.default_rng(2).uniform(0, 1, (50, 4)).astype(np.float32)
        rgba[0, 3] = np.nan
        result = cube(rgba)
        np.testing.assert_array_equal(result[:, 3], rgba[:, 3])
        np.testing.assert_array_equal(result[:, :3], cube(rgba[:, :3]))

    def test_non_contiguous_input_gives_the_contiguous_result(self, cube):
        block = np.random.default_rng(3).uniform(0, 1, (40, 6))
        strided = block[::2, ::2]
        assert not strided.flags.c_contiguous
        np.testing.assert_array_equal(cube(strided), cube(np.ascontiguousarray(strided)))

    def test_lists_are_taken_as_float64(self, cube):
        assert cube([0.2, 0.4, 0.6]).dtype == np.float64
        np.testing.assert_array_equal(cube([[0.2, 0.4, 0.6]]), cube(np.array([[0.2, 0.4, 0.6]])))

    @pytest.mark.parametrize(
        "value, error",
        [
            (np.zeros((4, 3), np.int64), TypeError),
            (np.zeros((4, 3), np.complex128), TypeError),
            (np.zeros((4, 2)), ValueError),
            (np.zeros((3, 5)), ValueError),
            (np.float64(0.5), ValueError),
        ],
        ids=["int", "complex", "two-channels", "five-channels", "scalar"],
    )
    def test_refuses_wrong_types_and_shapes(self, cube, value, error):
        with pytest.raises(error):
            cube(value)

    def test_unknown_interpolation_is_refused(self, cube):
        with pytest.raises(ValueError, match="interpolation"):
            cube([0.5, 0.5, 0.5], interpolation="cubic")

    def test_empty_arrays_evaluate_to_empty(self, cube):
        assert cube(np.zeros((0, 3), np.float32)).shape == (0, 3)


class TestInterpolation:
    """Tetrahedral interpolation is exact for affine grades; trilinear is exact
    for grades linear in each channel separately (such as r * g * b); the two
    agree on lattice nodes."""

    @staticmethod
    def multilinear(rgb):
        r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
        return np.stack([r * g, 0.2 + g * b - 0.1 * r, r * g * b], axis=-1)

    @pytest.fixture
    def points(self):
        return np.random.default_rng(4).uniform(-0.2, 1.2, (500, 3))

    def test_tetrahedral_reproduces_affine_grades(self, points):
        lut = tintwell.LUT(cube_lattice(5, affine))
        np.testing.assert_allclose(lut(points), affine(np.clip(points, 0, 1)), atol=1e-12)

    def test_trilinear_reproduces_multilinear_grades(self, points):
        lut = tintwell.LUT(cube_lattice(4, self.multilinear))
        np.testing.assert_allclose(lut(points, "trilinear"), self.multilinear(np.clip(points, 0, 1)), atol=1e-12)
        assert np.abs(lut(points) - self.multilinear(np.clip(points, 0, 1))).max() > 1e-3

    def test_both_agree_on_nodes_and_respect_input_bounds(self):
        lut = tintwell.LUT(cube_lattice(5, curved), input_bounds=(-1.0, 3.0))
        nodes = lattice_inputs(5) * 4.0 - 1.0
        np.testing.assert_allclose(lut(nodes, "trilinear"), lut.lattice, atol=1e-12)
        np.testing.assert_allclose(lut(nodes, "tetrahedral"), lut.lattice, atol=1e-12)

    def test_curves_ignore_the_choice(self, curves, points):
        np.testing.assert_array_equal(curves(points, "trilinear"), curves(points, "tetrahedral"))


def noise(rgb):
    """A lattice of unrelated colours: neighbouring points differ by up to 1,
    the steepest a lookup meets."""
    return np.random.default_rng(3).uniform(0.0, 1.0, rgb.shape)


def colours_around(bounds, count, seed):
    """Colours spread past the domain on both sides, with NaN, infinities and
    the domain's ends in the first rows."""
    low, high = bounds
    width = high - low
    rgb = np.random.default_rng(seed).uniform(low - 0.2 * width, high + 0.2 * width, (count, 3))
    rgb[:4] = [[np.nan, 0.5, np.inf], [-np.inf, np.nan, 0.25], [high] * 3, [low] * 3]
    return rgb


def with_alpha(rgb, channels):
    if channels == 3:
        return rgb
    return np.concatenate([rgb, np.linspace(0.0, 1.0, len(rgb))[:, None]], axis=-1)


class TestLargeArrays:
    """Large float32 arrays through a plain cube take the cube filter's
    single-precision kernel; float64 arrays, shaped cubes, cubes above 65
    points and small arrays keep the exact double-precision lookup."""

    @staticmethod
    def single_precision_bound(lattice):
        """A few float32 units of the outputs, plus the error of working out
        the position within the lattice in single precision (a few units of
        float32 of an index up to size - 1) times the steepest step between
        neighbouring points."""
        size = lattice.shape[0]
        steepest = max(np.abs(np.diff(lattice, axis=axis)).max() for axis in range(3))
        return 8 * np.spacing(np.float32(np.abs(lattice).max())) + (size - 1) * 2.0**-21 * steepest

    @pytest.mark.parametrize("size, bounds, grade", [
        (2, (0.0, 1.0), curved),
        (33, (0.0, 1.0), curved),
        (33, (0.0, 1.0), noise),
        (17, (-0.25, 2.0), curved),
        (65, (-0.0125, 16.0), noise),
    ], ids=["2-points", "33-points", "33-points-noise", "17-points-wide-domain", "65-points-scene-linear-noise"])
    @pytest.mark.parametrize("interpolation", ["tetrahedral", "trilinear"])
    @pytest.mark.parametrize("channels", [3, 4])
    def test_float32_stays_within_single_precision_of_float64(self, size, bounds, grade, interpolation, channels):
        lut = tintwell.LUT(cube_lattice(size, grade), input_bounds=bounds)
        rgb = with_alpha(colours_around(bounds, size**3 + 501, seed=size), channels).astype(np.float32)
        fast = lut(rgb, interpolation)
        exact = lut(rgb.astype(np.float64), interpolation)
        assert fast.dtype == np.float32 and np.isfinite(fast).all()
        error = np.abs(fast[:, :3] - exact[:, :3]).max()
        assert error <= self.single_precision_bound(lut.lattice)
        # NaN and infinities are read as 0, not as the domain's ends.
        np.testing.assert_allclose(fast[:2, :3], lut(np.array([[0.0, 0.5, 0.0], [0.0, 0.0, 0.25]]), interpolation),
                                   atol=1e-6)
        np.testing.assert_array_equal(fast[:, 3:], rgb[:, 3:])

    @staticmethod
    def shaped_cube(tmp_path):
        shaper = np.log2(1.0 + 15.0 * np.linspace(0.0, 1.0, 32)) / 4.0
        text = cube_text(cube_lattice(9, curved)).replace(
            "LUT_3D_SIZE 9", "LUT_1D_SIZE 32\nLUT_1D_INPUT_RANGE -0.0125 16.0\nLUT_3D_SIZE 9\n" +
            "\n".join("%.9f %.9f %.9f" % (s, s, s) for s in shaper))
        path = tmp_path / "shaped.cube"
        path.write_text(text)
        lut = tintwell.open(path)
        assert lut.shaper is not None
        return lut

    @pytest.mark.parametrize("which", ["shaped", "66-points", "small-array"])
    @pytest.mark.parametrize("interpolation", ["tetrahedral", "trilinear"])
    def test_exact_paths_give_the_float64_results_rounded(self, tmp_path, which, interpolation):
        if which == "shaped":
            lut, count = self.shaped_cube(tmp_path), 20000
        elif which == "66-points":
            lut, count = tintwell.LUT(cube_lattice(66, noise)), 66**3 + 3
        else:
            lut, count = tintwell.LUT(cube_lattice(33, noise)), 1000
        low, high = lut.input_bounds
        rgb = with_alpha(colours_around((low, high), count, seed=2), 4).astype(np.float32)
        expected = lut(rgb.astype(np.float64), interpolation)
        expected[:, 3] = rgb[:, 3]
        np.testing.assert_array_equal(lut(rgb, interpolation), expected.astype(np.float32))

    @pytest.mark.parametrize("interpolation", ["tetrahedral", "trilinear"])
    def test_float64_gives_the_same_results_in_one_call_or_in_pieces(self, interpolation):
        """One large call skips the check for unset points once the lattice
        is known to have none; pieces smaller than the lattice keep it."""
        lut = tintwell.LUT(cube_lattice(17, noise), input_bounds=(-0.25, 2.0))
        rgb = colours_around(lut.input_bounds, 17**3 + 10, seed=9)
        whole = lut(rgb, interpolation)
        pieces = np.concatenate([lut(rgb[i:i + 1000], interpolation) for i in range(0, len(rgb), 1000)])
        np.testing.assert_array_equal(whole, pieces)
