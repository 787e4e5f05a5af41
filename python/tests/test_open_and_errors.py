"""Opening LUTs from paths, files and bytes, and how failures reach Python."""

import pathlib

import pytest

import tintwell


@pytest.mark.parametrize("as_source", [str, pathlib.Path, lambda p: str(p).encode()], ids=["str", "Path", "bytes"])
def test_open_takes_any_path_form(cube_path, as_source):
    lut = tintwell.open(as_source(cube_path))
    assert (lut.kind, lut.size, lut.title, lut.source_format) == ("3D", 9, "Fixture", "cube")


def test_open_reads_binary_files_by_their_name(cube_path):
    with open(cube_path, "rb") as file:
        assert tintwell.open(file) == tintwell.open(cube_path)


def test_from_bytes_finds_the_reader_without_an_id(cube_path):
    lut = tintwell.from_bytes(cube_path.read_bytes())
    assert lut == tintwell.open(cube_path)
    assert lut.source_format == "cube"


def test_missing_file_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        tintwell.open(tmp_path / "absent.cube")
    assert raised.value.filename == str(tmp_path / "absent.cube")


def test_closed_file_is_refused_by_python(cube_path):
    file = open(cube_path, "rb")
    file.close()
    with pytest.raises(ValueError, match="closed file"):
        tintwell.open(file)


def test_lut_error_is_an_exception_with_its_parts():
    error = tintwell.LUTError("CubeParserError", "bad line", "Cube LUT")
    assert isinstance(error, Exception)
    assert (error.name, error.reason, error.formatter) == ("CubeParserError", "bad line", "Cube LUT")
    assert str(error) == "CubeParserError: bad line (Cube LUT)"


@pytest.mark.parametrize(
    "data, format_id, name, formatter",
    [
        (b"not a lut at all", "cube", "CubeParserError", "Cube LUT"),
        (b"LUT_3D_SIZE 2\n0 0 0\n1 1 1\n", "cube", "CubeParserError", "Cube LUT"),
        (b"\x00" * 64, "kvnDAT", None, "KVN DAT 3D LUT"),
        (b"LUT_3D_SIZE 2\n", "noSuchFormat", "LUTFormatterNotFound", None),
    ],
    ids=["text", "short-cube", "dat", "unknown-format"],
)
def test_unreadable_bytes_raise_named_errors(data, format_id, name, formatter):
    with pytest.raises(tintwell.LUTError) as raised:
        tintwell.from_bytes(data, format_id)
    if name:
        assert raised.value.name == name
    assert raised.value.reason
    assert raised.value.formatter == formatter


def test_unreadable_file_names_its_reader(tmp_path):
    path = tmp_path / "broken.cube"
    path.write_text("LUT_3D_SIZE 3\n0 0 0\n")
    with pytest.raises(tintwell.LUTError) as raised:
        tintwell.open(path)
    assert (raised.value.name, raised.value.formatter) == ("CubeParserError", "Cube LUT")


@pytest.mark.parametrize(
    "operation, name",
    [
        (lambda lut: lut.resized(1), "LUTResizeError"),
        (lambda lut: lut.with_input_bounds(1.0, 0.0), "LUTCreationError"),
        (lambda lut: lut.with_strength(2.0), "ChangeStrengthError"),
        (lambda lut: lut.lerped(lut, 1.5), "Invalid Lerp"),
        (lambda lut: tintwell.LUT.identity(300), "LUTCreationError"),
    ],
    ids=["resize", "bounds", "strength", "lerp", "too-big"],
)
def test_operation_failures_raise_lut_error(cube, operation, name):
    with pytest.raises(tintwell.LUTError) as raised:
        operation(cube)
    assert raised.value.name == name
    assert raised.value.formatter is None



HALD_SAMPLES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "files" / "haldCLUT"


def test_hald_png_images_open_as_their_tiff_from_paths_files_and_bytes():
    """The PNG decoder module is found beside the package (or in the build
    tree) as it is by the command line."""
    tiff = tintwell.open(HALD_SAMPLES / "warm-film-9.tiff")
    png = HALD_SAMPLES / "warm-film-9.png"
    with open(png, "rb") as file:
        from_file = tintwell.open(file)
    for lut in (tintwell.open(png), from_file, tintwell.from_bytes(png.read_bytes(), "haldCLUT")):
        assert lut.source_format == "haldCLUT"
        assert lut == tiff
    hald = next(entry for entry in tintwell.formats() if entry["id"] == "haldCLUT")
    assert (hald["extensions"], hald["read_extensions"]) == (["tiff", "tif"], ["tiff", "tif", "png"])


def test_a_damaged_hald_png_names_its_damage():
    with pytest.raises(tintwell.LUTError, match="cut short: its IDAT chunk"):
        tintwell.open(HALD_SAMPLES / "pixels-cut-short.png")
