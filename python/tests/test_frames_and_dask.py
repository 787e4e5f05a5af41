"""Beyond one machine: LUTs that pickle small, tintwell.apply over dask
arrays, and apply_file/apply_frames checked against `tintwell apply`, on this
machine and on a LocalCluster of two worker processes."""

import functools
import pickle

import numpy as np
import pytest

import tintwell
from conftest import affine, cube_lattice, cube_text, curved
from png16 import png_texts, read_png16, write_png16

da = pytest.importorskip("dask.array", reason="dask is not installed (Debian: python3-dask)")
distributed = pytest.importorskip("distributed", reason="distributed is not installed (Debian: python3-distributed)")


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    """Two worker processes on this machine, on the loopback interface only."""
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None, local_directory=str(tmp_path_factory.mktemp("dask")))
    with cluster, distributed.Client(cluster) as connected:
        yield connected


@pytest.fixture
def wide_lut():
    """A cube over a domain other than [0, 1] whose outputs leave [0, 1]."""
    lut = tintwell.LUT(cube_lattice(17, curved) * 1.5 - 0.2, input_bounds=(-0.25, 2.0))
    lut.title, lut.description, lut.metadata = "Wide", "for the farm", {"shot": "A001", "gain": [1, 2.5]}
    return lut


class TestPickle:
    @pytest.mark.parametrize("which", ["cube", "curves", "wide_lut"])
    def test_pickles_to_its_samples_and_fields(self, request, which):
        lut = request.getfixturevalue(which)
        data = pickle.dumps(lut, protocol=pickle.HIGHEST_PROTOCOL)
        # The samples as raw doubles and a little beside them.
        assert len(data) < lut.lattice.nbytes + 1024
        copy = pickle.loads(data)
        assert copy == lut
        np.testing.assert_array_equal(copy.lattice, lut.lattice)
        fields = ("kind", "size", "input_bounds", "title", "description", "metadata", "passthrough_options")
        assert [getattr(copy, name) for name in fields] == [getattr(lut, name) for name in fields]

    def test_a_lut_read_from_a_file_does_not_refer_to_it(self, cube_path):
        data = pickle.dumps(tintwell.open(cube_path))
        assert cube_path.name.encode() not in data and str(cube_path.parent).encode() not in data

    @pytest.mark.parametrize(
        "state",
        [("3D", 2, 0.0, 1.0, b"\0" * 8 * 23), ("3D", 1, 0.0, 1.0, b"\0" * 24), ("1D", 2, 0.0, float("nan"), b"\0" * 48),
         ("2D", 2, 0.0, 1.0, b"\0" * 48), ("3D", 300, 0.0, 1.0, b"")],
        ids=["short", "size-1", "nan-bound", "kind", "huge"],
    )
    def test_forged_pickles_are_refused(self, state):
        with pytest.raises(ValueError):
            tintwell.LUT.__new__(tintwell.LUT).__setstate__((*state, None, None, "{}", "{}"))


class TestDaskArrays:
    @pytest.fixture
    def picture(self):
        return np.random.default_rng(41).uniform(-0.2, 1.2, (70, 90, 4)).astype(np.float32)

    @pytest.mark.parametrize("interpolation", ["tetrahedral", "trilinear"])
    def test_map_blocks_gives_the_whole_picture_result(self, wide_lut, picture, interpolation):
        blocks = da.from_array(picture, chunks=(32, 40, 4))
        apply = functools.partial(tintwell.apply, wide_lut, interpolation=interpolation)
        lazy = blocks.map_blocks(apply, dtype=picture.dtype)
        np.testing.assert_array_equal(lazy.compute(scheduler="threads"), tintwell.apply(wide_lut, picture,
                                                                                        interpolation))

    # dask.array calls a function on empty blocks to learn what it returns.
    @pytest.mark.parametrize("shape", [(0, 0, 0), (0, 5, 4), (3, 0, 3)])
    @pytest.mark.parametrize("dtype", [np.float32, np.uint16, ">f4"])
    def test_empty_blocks_give_empty_results_of_their_type(self, cube, shape, dtype):
        result = tintwell.apply(cube, np.empty(shape, dtype))
        assert result.shape == shape and result.dtype == np.dtype(dtype).newbyteorder("=")
        evaluated = cube(np.empty(shape, np.float32 if dtype == np.uint16 else dtype))
        assert evaluated.shape == shape and evaluated.dtype.kind == "f"

    def test_evaluation_over_blocks_on_worker_processes(self, client, wide_lut, picture):
        blocks = da.from_array(picture[..., :3].astype(np.float64), chunks=(25, 30, 3))
        lazy = blocks.map_blocks(wide_lut, dtype=np.float64)
        np.testing.assert_array_equal(client.compute(lazy).result(), wide_lut(picture[..., :3].astype(np.float64)))

    def test_apply_over_blocks_on_worker_processes(self, client, wide_lut, picture):
        big_endian = da.from_array(picture.astype(">f4"), chunks=(35, 45, 4))
        lazy = big_endian.map_blocks(functools.partial(tintwell.apply, wide_lut), dtype=np.float32)
        np.testing.assert_array_equal(client.compute(lazy).result(), tintwell.apply(wide_lut, picture))


@pytest.fixture
def sequence(tmp_path):
    """Frames 1-6 of a 16-bit PNG sequence with text metadata, frame 4 cut
    short, frame 5 with alpha; a coarse curved cube over a wide domain."""
    folder = tmp_path / "plates"
    folder.mkdir()
    random = np.random.default_rng(42)
    pictures = {}
    for frame in range(1, 7):
        picture = random.integers(0, 65536, (9, 14, 4 if frame == 5 else 3), dtype=np.uint16)
        path = folder / f"shot.{frame:04d}.png"
        write_png16(path, picture, text={"Comment": f"frame {frame}", "Software": "plate scanner"})
        pictures[frame] = picture
    broken = folder / "shot.0004.png"
    broken.write_bytes(broken.read_bytes()[:80])
    lut_path = tmp_path / "grade.cube"
    lut_path.write_text(cube_text(cube_lattice(5, curved)))
    return {"folder": folder, "pattern": folder / "shot.%04d.png", "pictures": pictures, "lut": lut_path,
            "good": [1, 2, 3, 5, 6]}


class TestApplyFile:
    @pytest.mark.parametrize(
        "flags, keywords",
        [((), {}), (("--interpolation", "trilinear"), {"interpolation": "trilinear"}),
         (("--bit-depth", "8"), {"bit_depth": "8"}), (("--preserve-colorspace",), {"preserve_colorspace": True})],
        ids=["defaults", "trilinear", "8-bit", "colorspace"],
    )
    def test_same_file_as_tintwell_apply(self, tmp_path, cli, sequence, flags, keywords):
        source = sequence["folder"] / "shot.0005.png"
        cli("apply", sequence["lut"], source, tmp_path / "cli.png", *flags)
        tintwell.apply_file(tintwell.open(sequence["lut"]), source, tmp_path / "module.png", **keywords)
        assert (tmp_path / "module.png").read_bytes() == (tmp_path / "cli.png").read_bytes()

    def test_pixels_are_those_of_apply_and_metadata_is_kept(self, tmp_path, sequence):
        lut = tintwell.open(sequence["lut"])
        tintwell.apply_file(lut, sequence["folder"] / "shot.0002.png", tmp_path / "out.png")
        np.testing.assert_array_equal(read_png16(tmp_path / "out.png"), tintwell.apply(lut, sequence["pictures"][2]))
        assert png_texts(tmp_path / "out.png")["Comment"] == "frame 2"

    @pytest.mark.parametrize(
        "call, error, name",
        [
            (lambda lut, s, t: tintwell.apply_file(lut, s["folder"] / "shot.0099.png", t / "x.png"),
             FileNotFoundError, None),
            (lambda lut, s, t: tintwell.apply_file(lut, s["folder"] / "shot.0004.png", t / "x.png"),
             tintwell.LUTError, "ImageReadError"),
            (lambda lut, s, t: tintwell.apply_file(lut, s["folder"] / "shot.0001.png", t / "no" / "x.png"),
             tintwell.LUTError, "FileWriteError"),
            (lambda lut, s, t: tintwell.apply_file(lut, s["folder"] / "shot.0001.png", s["folder"] / "shot.0001.png"),
             tintwell.LUTError, "ImageWriteError"),
            (lambda lut, s, t: tintwell.apply_file(lut, s["folder"] / "shot.0001.png", t / "x.png", bit_depth="7"),
             ValueError, None),
        ],
        ids=["missing", "truncated", "no-folder", "onto-itself", "bit-depth"],
    )
    def test_failures_leave_no_file(self, tmp_path, sequence, call, error, name):
        before = sorted(sequence["folder"].iterdir())
        out = tmp_path / "out"
        out.mkdir()
        with pytest.raises(error) as raised:
            call(tintwell.open(sequence["lut"]), sequence, out)
        if name:
            assert raised.value.name == name
            assert "\n" not in raised.value.reason and ".tintwell-" not in raised.value.reason
        assert list(out.iterdir()) == []
        assert sorted(sequence["folder"].iterdir()) == before


class TestApplyFrames:
    @pytest.mark.parametrize("where", ["here", "cluster"])
    def test_frames_match_tintwell_apply_and_failures_are_reported(self, request, tmp_path, cli, sequence, where):
        client = request.getfixturevalue("client") if where == "cluster" else None
        good = [sequence["folder"] / f"shot.{frame:04d}.png" for frame in sequence["good"]]
        (tmp_path / "by-cli").mkdir()
        cli("apply", sequence["lut"], *good, "-o", tmp_path / "by-cli")
        (tmp_path / "graded").mkdir()
        reported = []
        results = tintwell.apply_frames(tintwell.open(sequence["lut"]), sequence["pattern"],
                                        tmp_path / "graded" / "shot_%03d.png", "1-7", client=client,
                                        progress=lambda done, total: reported.append((done, total)))
        assert list(results.written) == sequence["good"] and not results.ok
        assert list(results.failed) == [4, 7]
        assert "shot.0004.png" in results.failed[4] and "shot.0007.png" in results.failed[7]
        assert reported == [(done, 7) for done in range(1, 8)]
        for frame in sequence["good"]:
            written = tmp_path / "graded" / f"shot_{frame:03d}.png"
            assert results.written[frame] == str(written)
            assert written.read_bytes() == (tmp_path / "by-cli" / f"shot.{frame:04d}.png").read_bytes()
        assert sorted(p.name for p in (tmp_path / "graded").iterdir()) == [f"shot_{f:03d}.png" for f in sequence["good"]]

    def test_frames_found_on_disk_into_a_folder(self, tmp_path, sequence):
        lut = tintwell.open(sequence["lut"])
        (sequence["folder"] / "shot.0004.png").unlink()
        (sequence["folder"] / "shot.0030.tif").write_bytes(b"other sequence")
        results = tintwell.apply_frames(lut, str(sequence["pattern"]), tmp_path, progress=False)
        assert results.ok and list(results.written) == sequence["good"]
        for frame in sequence["good"]:
            output = tmp_path / f"shot.{frame:04d}.png"
            np.testing.assert_array_equal(read_png16(output), tintwell.apply(lut, sequence["pictures"][frame]))
            assert png_texts(output) == {"Comment": f"frame {frame}", "Software": "plate scanner"}

    @pytest.mark.parametrize("frames", [[6, 2, 1], range(1, 3), (np.int64(3),)], ids=["list", "range", "numpy"])
    def test_frames_as_numbers(self, tmp_path, sequence, frames):
        results = tintwell.apply_frames(tintwell.open(sequence["lut"]), sequence["pattern"],
                                        tmp_path / "%d.png", frames, progress=False)
        assert results.ok and list(results.written) == sorted(int(f) for f in frames)
        assert sorted(p.name for p in tmp_path.iterdir() if p.suffix == ".png") == sorted(f"{f}.png" for f in frames)

    def test_progress_bar_on_standard_error(self, tmp_path, sequence, capsys):
        tintwell.apply_frames(tintwell.open(sequence["lut"]), sequence["pattern"], tmp_path / "%04d.png", "1-3",
                              progress=True)
        assert capsys.readouterr().err.rstrip().endswith("3/3 frames")

    @pytest.mark.parametrize(
        "arguments, error, message",
        [
            (lambda s, t: (s["folder"] / "shot.0001.png", t / "%04d.png"), ValueError, "frame number"),
            (lambda s, t: (s["pattern"], t / "out.png"), ValueError, "frame number"),
            (lambda s, t: (s["pattern"], t / "%04d.png", "9-3"), ValueError, "ends before"),
            (lambda s, t: (s["pattern"], t / "%04d.png", "1-2000000"), ValueError, "more than"),
            (lambda s, t: (s["pattern"], t / "%04d.png", [1.5]), TypeError, "whole numbers"),
            (lambda s, t: (s["folder"] / "none.%04d.png", t / "%04d.png"), ValueError, "no frames match"),
        ],
        ids=["input-pattern", "output-pattern", "reversed", "huge-range", "fractions", "nothing-found"],
    )
    def test_bad_requests_are_refused_before_any_frame(self, tmp_path, sequence, arguments, error, message):
        with pytest.raises(error, match=message):
            tintwell.apply_frames(tintwell.open(sequence["lut"]), *arguments(sequence, tmp_path), progress=False)
        assert list(tmp_path.glob("*.png")) == []

    def test_refuses_anything_but_a_lut(self, tmp_path, sequence):
        with pytest.raises(TypeError, match="tintwell.LUT"):
            tintwell.apply_frames(str(sequence["lut"]), sequence["pattern"], tmp_path)


def test_affine_cube_is_unchanged_by_blocks():
    """Block edges must not show: an affine grade, which tetrahedral lookups
    reproduce exactly, over a picture split into uneven blocks."""
    lut = tintwell.LUT(cube_lattice(9, affine))
    picture = np.random.default_rng(43).uniform(0.0, 1.0, (33, 47, 3))
    blocks = da.from_array(picture, chunks=(10, 13, 3)).map_blocks(lut, dtype=np.float64)
    np.testing.assert_allclose(blocks.compute(scheduler="threads"), affine(picture), atol=1e-12)
