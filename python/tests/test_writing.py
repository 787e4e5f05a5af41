"""Writing LUTs: round trips through every writer and variant that holds the
LUT, the same bytes as `tintwell convert`, and refusals that leave files be."""

import pickle

import numpy as np
import pytest

import tintwell
from conftest import affine, cube_lattice

# Largest difference a round trip may show: the device format rounds to
# 1/1023 steps (version 2) or 1/1008 steps (version 1); the decimal Cube text
# prints enough decimals for 1e-6; the integer text formats round to steps of
# at least 10 bits. (Each format's own precision is checked by the C++
# contract suite.)
TOLERANCE = {"v2": 0.5 / 1023 + 1e-9, "v1 (Legacy)": 0.5 / 1008 + 1e-9}
DECIMAL_FORMATS = {
    "cube", "iridasITX", "nucoda", "resolveDAT", "davinciDAVLUT", "csp", "spi1d", "spi3d", "spimtx", "houdini",
    "truelight",
}


def tolerance_of(format_id, variant):
    if variant in TOLERANCE:
        return TOLERANCE[variant]
    return 1e-6 if format_id in DECIMAL_FORMATS else 1.0 / 1000


# Formats whose reading does not undo their writing, and formats that write
# only what they read (a CDL holds a formula, not a table); each has a round
# trip of its own below.
NOT_READ_AS_WRITTEN = {"arriLook", "cdl"}


def writer_cases():
    """(format id, variant, kind) for every registered writer and variant, and
    each LUT kind the writer can hold."""
    for entry in tintwell.formats():
        if not entry["can_write"] or entry["id"] in NOT_READ_AS_WRITTEN:
            continue
        kinds = {"3D": ["3D"], "1D": ["1D"], "either": ["3D", "1D"]}[entry["output_type"]]
        for variant in entry["variants"] or [None]:
            for kind in kinds:
                yield pytest.param(entry["id"], variant, kind, id=f"{entry['id']}-{variant}-{kind}")


def affine_lut(kind):
    """A grade kept exactly by any resampling the writer's conformance does."""
    if kind == "3D":
        lut = tintwell.LUT(cube_lattice(17, affine))
    else:
        x = np.linspace(0.0, 1.0, 32)[:, None]
        lut = tintwell.LUT(0.1 + x * [0.8, 0.6, 0.3])
    lut.title = "Round trip"
    return lut


@pytest.mark.parametrize("format_id, variant, kind", list(writer_cases()))
def test_round_trip_through_every_writer(tmp_path, format_id, variant, kind):
    lut = affine_lut(kind)
    extension = next(entry["extensions"][0] for entry in tintwell.formats() if entry["id"] == format_id)
    path = tmp_path / f"round-trip.{extension}"
    lut.write(path, format_id=format_id, variant=variant)
    read = tintwell.open(path)
    assert read.source_format == format_id
    # Not every format stores a title; one that does gives it back.
    if b"Round trip" in path.read_bytes():
        assert read.title == "Round trip"
    points = np.random.default_rng(5).uniform(0.0, 1.0, (300, 3))
    np.testing.assert_allclose(read(points), lut(points), atol=tolerance_of(format_id, variant))
    assert read.to_bytes(format_id, variant=variant) == lut.to_bytes(format_id, variant=variant)


# The camera-gamut-to-Rec. 709 matrix of the ARRI look pipeline (rows act on
# column vectors), applied in single precision as the camera's pipeline does.
ARRI_LOOK_MATRIX = np.array([[1.485007, -0.401216, -0.083791],
                             [-0.033732, 1.282887, -0.249155],
                             [0.010776, -0.122018, 1.111242]], np.float32)


def test_arri_look_reads_back_as_the_camera_pipeline_of_its_curve(tmp_path):
    """An ARRI look stores the curve as the tone map of a neutral look; reading
    runs the pipeline (tone map, 2.4 gamma, matrix, 1/2.4 gamma, clamp),
    computed here apart from the library."""
    lut = affine_lut("1D")
    path = tmp_path / "look.xml"
    lut.write(path, format_id="arriLook")
    read = tintwell.open(path)
    assert (read.source_format, read.kind, read.size) == ("arriLook", "3D", 64)
    # The file holds the three curves averaged, 4096 entries in twelve bits.
    text = path.read_text()
    entries = np.array(text[text.index('cols="1">'):].split()[1:-2], dtype=np.int64)
    x = np.linspace(0.0, 1.0, 4096)
    np.testing.assert_allclose(entries, (0.1 + x * np.mean([0.8, 0.6, 0.3])) * 4095, atol=1.0)
    tone_map = entries / 4095
    nodes = np.linspace(0.0, 1.0, 64)
    identity = np.stack(np.meshgrid(nodes, nodes, nodes, indexing="ij"), axis=-1)
    linear = (np.interp(identity, x, tone_map) ** 2.4).astype(np.float32)
    matrixed = (linear @ ARRI_LOOK_MATRIX.T).astype(np.float64)
    # Compared in linear light: the 1/2.4 root near 0 would magnify the
    # rounding of single precision. A channel the matrix makes negative has
    # no real root and reads as 0.
    np.testing.assert_allclose(read.lattice ** 2.4, np.clip(matrixed, 0.0, 1.0), atol=1e-5)


CDL_TEXT = """<ColorCorrection id="shot_010">
  <SOPNode><Slope>1.2 1 0.85</Slope><Offset>-0.05 0.01 0.08</Offset><Power>1.1 1 0.95</Power></SOPNode>
  <SatNode><Saturation>1.25</Saturation></SatNode>
</ColorCorrection>
"""


@pytest.mark.parametrize("variant", ["ColorCorrection", "ColorCorrectionCollection", "ColorDecisionList"])
def test_cdl_rewrites_the_correction_it_read(tmp_path, variant):
    source = tmp_path / "grade.cc"
    source.write_text(CDL_TEXT)
    lut = tintwell.open(source)
    assert (lut.source_format, lut.kind, lut.size) == ("cdl", "3D", 33)
    path = tmp_path / "rewritten.ccc"
    lut.write(path, format_id="cdl", variant=variant)
    assert f"<{variant} " in path.read_text()
    read = tintwell.open(path)
    np.testing.assert_array_equal(read.lattice, lut.lattice)
    assert read.to_bytes("cdl", variant=variant) == path.read_bytes()


def test_cdl_refuses_a_table_and_writes_nothing(tmp_path):
    path = tmp_path / "table.cc"
    with pytest.raises(tintwell.LUTError) as raised:
        affine_lut("3D").write(path, format_id="cdl")
    assert raised.value.name == "CDLWriterError"
    assert "carries no correction" in str(raised.value)
    assert not path.exists()


@pytest.mark.parametrize("variant", [None, "v1 (Legacy)"])
def test_same_bytes_as_tintwell_convert(tmp_path, cube_path, cli, variant):
    expected = tmp_path / "by-cli.dat"
    cli("convert", cube_path, expected, *(["--variant", variant] if variant else []))
    written = tmp_path / "by-python.dat"
    tintwell.open(cube_path).write(written, variant=variant)
    assert written.read_bytes() == expected.read_bytes()


def test_to_bytes_is_what_write_writes(tmp_path, cube):
    path = tmp_path / "out.cube"
    cube.write(path, variant="High Precision")
    assert path.read_bytes() == cube.to_bytes("cube", variant="High Precision")


def test_refused_conformance_leaves_the_file_as_it_was(tmp_path, cube):
    path = tmp_path / "kept.dat"
    path.write_bytes(b"old contents")
    with pytest.raises(tintwell.LUTError) as raised:
        cube.write(path, conform=False)
    assert raised.value.name == "LUTConformanceError"
    assert path.read_bytes() == b"old contents"
    assert sorted(tmp_path.iterdir()) == sorted([path, tmp_path / "curved.cube"])


def test_conforming_lut_writes_without_conformance(tmp_path):
    lut = tintwell.LUT(cube_lattice(17, affine))
    lut.write(tmp_path / "exact.dat", conform=False)
    assert tintwell.open(tmp_path / "exact.dat").size == 17


def test_missing_folder_raises_file_write_error(tmp_path, cube):
    with pytest.raises(tintwell.LUTError) as raised:
        cube.write(tmp_path / "absent" / "out.cube")
    assert raised.value.name == "FileWriteError"
    assert not (tmp_path / "absent").exists()


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda lut, path: lut.write(path / "out.xyz"), "No format writes"),
        (lambda lut, path: lut.write(path / "noext"), "has no extension"),
        (lambda lut, path: lut.write(path / "trailing."), "has no extension"),
        (lambda lut, path: lut.write(path / "out.cube", format_id="nope"), "No writable format"),
        (lambda lut, path: lut.write(path / "out.cube", variant="Nope"), "no variant"),
        (lambda lut, path: lut.write(path / "out.dat", options={"lutSize": "5"}), "offers no label"),
        (lambda lut, path: lut.write(path / "out.dat", options={"depth": "8"}), "has no option"),
    ],
    ids=["extension", "no-extension", "trailing-dot", "format", "variant", "label", "option"],
)
def test_unknown_choices_are_value_errors(tmp_path, cube, call, message):
    with pytest.raises(ValueError, match=message):
        call(cube, tmp_path)
    assert list(tmp_path.iterdir()) == [tmp_path / "curved.cube"]


def test_pickle_keeps_samples_and_fields(cube):
    cube.description = "for the render farm"
    cube.metadata = {"shot": "A001"}
    copy = pickle.loads(pickle.dumps(cube))
    assert copy == cube
    fields = ("kind", "size", "input_bounds", "title", "description", "metadata", "passthrough_options")
    assert [getattr(copy, name) for name in fields] == [getattr(cube, name) for name in fields]
