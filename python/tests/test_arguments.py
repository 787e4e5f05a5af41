"""What callers hand the module: arrays in any byte order, half floats, NumPy
numbers as parameters, and the refusals, each with Python's own exception
type (ValueError for a bad value, TypeError for a wrong type)."""

import io

import numpy as np
import pytest

import tintwell
from conftest import affine, cli_eval, cube_lattice, cube_text, curved
from png16 import read_png16, write_png16

NAN, INF = float("nan"), float("inf")


@pytest.fixture
def colours():
    random = np.random.default_rng(31)
    return np.concatenate([random.uniform(0.0, 1.0, (300, 3)), [[-0.5, 0.5, 1.5], [2.0, -1.0, 0.25]]])


class TestByteOrderAndHalfFloats:
    # (dtype, tolerance against `tintwell eval` of the same, rounded inputs):
    # the output is rounded to the dtype once more.
    EVALUATED = [(">f8", 2e-6), ("<f8", 2e-6), (">f4", 1e-5), ("<f4", 1e-5), ("<f2", 1e-3), (">f2", 1e-3)]

    @pytest.mark.parametrize("dtype, tolerance", EVALUATED, ids=[d for d, _ in EVALUATED])
    def test_evaluation_reads_every_byte_order_and_half_floats(self, cli, cube_path, colours, dtype, tolerance):
        rgb = colours.astype(dtype)
        result = tintwell.open(cube_path)(rgb)
        assert result.shape == rgb.shape
        assert result.dtype == np.dtype(dtype).newbyteorder("=")
        expected = cli_eval(cli, cube_path, rgb.astype(np.float64))
        np.testing.assert_allclose(result.astype(np.float64), expected, atol=tolerance, rtol=0)

    @pytest.mark.parametrize("dtype", [">f4", ">u2", ">f2", "<f2"])
    def test_apply_takes_big_endian_and_half_float_pictures(self, cube, dtype):
        random = np.random.default_rng(32)
        if np.dtype(dtype).kind == "u":
            picture = random.integers(0, 65536, (9, 13, 4)).astype(dtype)
        else:
            picture = random.uniform(-0.1, 1.1, (9, 13, 4)).astype(dtype)
        native = picture.astype(np.dtype(dtype).newbyteorder("="))
        result = tintwell.apply(cube, picture)
        assert result.dtype == native.dtype and result.shape == picture.shape
        if native.dtype == np.float16:
            # Half floats are looked up in single precision.
            np.testing.assert_array_equal(result, tintwell.apply(cube, native.astype(np.float32)).astype(np.float16))
        else:
            np.testing.assert_array_equal(result, tintwell.apply(cube, native))

    @pytest.mark.parametrize("dtype", [">f8", ">f4", ">i4", "<f2"])
    def test_lattices_in_any_byte_order_make_the_same_lut(self, dtype):
        lattice = cube_lattice(5, curved)
        if np.dtype(dtype).kind == "i":
            lattice = np.round(lattice * 4)
        made = tintwell.LUT(lattice.astype(dtype))
        np.testing.assert_array_equal(made.lattice, lattice.astype(dtype).astype(np.float64))

    def test_half_float_colours_match_single_precision(self, cube, colours):
        half = colours.astype(np.float16)
        np.testing.assert_array_equal(cube(half), cube(half.astype(np.float32)).astype(np.float16))


class TestRefusedAtConstruction:
    """A LUT of fewer than two samples per axis, or over a domain that is not
    finite, cannot interpolate: refused when made, as `tintwell make` does,
    rather than failing later inside a lookup or a writer."""

    @pytest.mark.parametrize(
        "make, message",
        [
            (lambda: tintwell.LUT(np.zeros((0, 0, 0, 3))), "at least 2"),
            (lambda: tintwell.LUT(np.zeros((1, 1, 1, 3))), "at least 2"),
            (lambda: tintwell.LUT(np.zeros((0, 3))), "at least 2"),
            (lambda: tintwell.LUT(np.zeros((1, 3))), "at least 2"),
            (lambda: tintwell.LUT.identity(0), "at least 2"),
            (lambda: tintwell.LUT.identity(1), "at least 2"),
            (lambda: tintwell.LUT.identity(1, "1D"), "at least 2"),
            (lambda: tintwell.LUT(cube_lattice(3, affine), input_bounds=(NAN, 1.0)), "lower bound"),
            (lambda: tintwell.LUT(cube_lattice(3, affine), input_bounds=(0.0, INF)), "upper bound"),
            (lambda: tintwell.LUT(np.zeros((4, 3)), input_bounds=(-INF, 1.0)), "lower bound"),
            (lambda: tintwell.LUT.identity(5, input_bounds=(0.0, NAN)), "upper bound"),
        ],
        ids=["cube-0", "cube-1", "curves-0", "curves-1", "identity-0", "identity-1", "identity-1D-1",
             "nan-lower", "inf-upper", "curves-inf", "identity-nan"],
    )
    def test_construction_refuses(self, make, message):
        with pytest.raises(ValueError, match=message):
            make()

    @pytest.mark.parametrize(
        "operation, message",
        [
            (lambda lut: lut.with_input_bounds(NAN, 1.0), "lower bound"),
            (lambda lut: lut.resampled(5, (0.0, INF)), "upper bound"),
            (lambda lut: lut.as_3d(1), "at least 2"),
            (lambda lut: lut.as_1d(0), "at least 2"),
            (lambda lut: lut.clamped(NAN, 1.0), "lower"),
            (lambda lut: lut.with_strength(INF), "strength"),
            (lambda lut: lut.lerped(lut, NAN), "amount"),
            (lambda lut: lut.mixed(lut, -INF), "amount"),
            (lambda lut: lut.remapped(0.0, 1.0, 0.0, NAN), "output_high"),
            (lambda lut: lut.offset((NAN, 0.0, 0.0)), "red"),
            (lambda lut: lut.multiplied(np.array([1.0, INF, 1.0])), "green"),
        ],
        ids=["bounds", "resample", "as-3d", "as-1d", "clamp", "strength", "lerp", "mix", "remap", "offset",
             "multiply"],
    )
    def test_operations_refuse_sizes_and_non_finite_numbers(self, cube, operation, message):
        with pytest.raises(ValueError, match=message):
            operation(cube)

    def test_the_smallest_lut_still_works_end_to_end(self):
        data = tintwell.LUT.identity(2).to_bytes("cube")
        assert b"LUT_3D_SIZE 2\n" in data
        read = tintwell.from_bytes(data, "cube")
        assert read.size == 2 and read.is_identity()


class TestActionParameters:
    def test_numpy_scalars_are_numbers(self, cube):
        by_numpy = tintwell.action("Clamp", lowerBound=np.float32(0.25), upperBound=np.float64(0.75))
        by_python = tintwell.action("Clamp", lowerBound=float(np.float32(0.25)), upperBound=0.75)
        assert by_numpy.metadata == by_python.metadata
        assert by_numpy(cube) == by_python(cube)
        assert tintwell.action("Resize", size=np.int64(5))(cube).size == 5
        assert tintwell.action("Resize", size=np.uint16(5)).metadata == {"id": "Resize", "size": 5}

    def test_numpy_colours_are_lists(self, cube):
        colours = {"inputLowColor": np.array([0.0, 0.1, 0.2]), "inputHighColor": np.array([1.0, 0.9, 0.8], np.float32),
                   "outputLowColor": (np.float64(0.05), 0.0, 0.0), "outputHighColor": [1.0, np.float32(0.5), 2.0]}
        action = tintwell.action("ScaleOutputRGB", **colours)
        assert action.metadata["inputLowColor"] == [0.0, 0.1, 0.2]
        low, high = np.array([0.0, 0.1, 0.2]), np.array([1.0, 0.9, 0.8], np.float32).astype(np.float64)
        out_low, out_high = np.array([0.05, 0.0, 0.0]), np.array([1.0, 0.5, 2.0])
        expected = out_low + (cube.lattice - low) * (out_high - out_low) / (high - low)
        np.testing.assert_allclose(action(cube).lattice, expected, atol=1e-12)

    @pytest.mark.parametrize(
        "action_id, parameters, error",
        [
            ("Clamp", {"lowerBound": NAN, "upperBound": 1.0}, ValueError),
            ("Clamp", {"lowerBound": 0.0, "upperBound": np.float32("inf")}, ValueError),
            ("ScaleOutputRGB", {"inputLowColor": np.array([0.0, NAN, 0.0]), "inputHighColor": [1, 1, 1],
                                "outputLowColor": [0, 0, 0], "outputHighColor": [1, 1, 1]}, ValueError),
            ("Resize", {"size": 2 ** 70}, ValueError),
            ("Resize", {"size": object()}, TypeError),
            ("Resize", {"size": b"33"}, TypeError),
            ("Clamp", {"lowerBound": {1: 0.0}, "upperBound": 1.0}, TypeError),
        ],
        ids=["nan", "numpy-inf", "nan-in-colour", "huge-int", "object", "bytes", "int-key"],
    )
    def test_bad_parameters_raise_python_errors(self, action_id, parameters, error):
        with pytest.raises(error) as raised:
            tintwell.action(action_id, **parameters)
        assert "json" not in str(raised.value).lower()

    def test_paths_are_their_text(self, cube, cube_path):
        assert tintwell.action("Combine", lutPath=cube_path)(cube) == cube.combined(cube)

    @pytest.mark.parametrize(
        "value, error", [({"gain": NAN}, ValueError), ({"list": [1, INF]}, ValueError), ({"x": object()}, TypeError),
                         ({3: "three"}, TypeError)],
        ids=["nan", "inf-in-list", "object", "int-key"],
    )
    def test_metadata_refuses_what_json_cannot_hold(self, cube, value, error):
        with pytest.raises(error):
            cube.metadata = value

    def test_metadata_takes_numpy_values(self, cube):
        cube.metadata = {"gain": np.float32(0.5), "frames": np.arange(3), "ok": np.bool_(True)}
        assert cube.metadata == {"gain": 0.5, "frames": [0, 1, 2], "ok": True}

    @pytest.mark.parametrize("actions", [[1, 2], [tintwell.action("Resize", size=5), "Clamp"], ["Resize"]],
                             ids=["numbers", "mixed", "text"])
    def test_recipes_hold_only_actions(self, actions):
        with pytest.raises(TypeError, match="tintwell.Action"):
            tintwell.Recipe(actions)


class TestReading:
    @pytest.mark.parametrize("read", [lambda: tintwell.from_bytes(b""), lambda: tintwell.from_bytes(b"", "cube"),
                                      lambda: tintwell.open(io.BytesIO(b""))],
                             ids=["from_bytes", "from_bytes-cube", "file"])
    def test_empty_data_says_so(self, read):
        with pytest.raises(ValueError, match="empty"):
            read()

    def test_text_mode_files_are_refused_before_reading(self, cube_path):
        with open(cube_path) as text:
            with pytest.raises(TypeError, match="binary mode"):
                tintwell.open(text)
            assert text.tell() == 0
        with pytest.raises(TypeError, match="binary mode"):
            tintwell.open(io.StringIO(cube_path.read_text()))

    def test_text_is_not_bytes(self, cube_path):
        with pytest.raises(TypeError, match="bytes, not str"):
            tintwell.from_bytes(cube_path.read_text())


class TestOneDefaultInterpolation:
    """Evaluation, tintwell.apply and `tintwell apply` all default to
    tetrahedral, the interpolation OpenColorIO users compare with."""

    def test_apply_defaults_to_tetrahedral(self):
        coarse = tintwell.LUT(cube_lattice(3, curved))
        picture = np.random.default_rng(33).uniform(0.0, 1.0, (20, 30, 3)).astype(np.float32)
        by_default = tintwell.apply(coarse, picture)
        np.testing.assert_array_equal(by_default, tintwell.apply(coarse, picture, "tetrahedral"))
        assert np.abs(by_default - tintwell.apply(coarse, picture, "trilinear")).max() > 1e-3
        np.testing.assert_allclose(by_default, coarse(picture), atol=1e-5)

    def test_same_default_as_the_command_line(self, tmp_path, cli):
        path = tmp_path / "coarse.cube"
        path.write_text(cube_text(cube_lattice(3, curved)))
        image = np.random.default_rng(34).integers(0, 65536, (12, 17, 3), dtype=np.uint16)
        write_png16(tmp_path / "in.png", image)
        cli("apply", path, tmp_path / "in.png", tmp_path / "out.png")
        np.testing.assert_array_equal(tintwell.apply(tintwell.open(path), image), read_png16(tmp_path / "out.png"))

