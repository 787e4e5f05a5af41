"""The lattice array and array evaluation, checked against `tintwell eval`."""

import gc

import numpy as np
import pytest

import tintwell
from conftest import affine, cli_eval, cube_lattice, curved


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
