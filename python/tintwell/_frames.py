"""Applying a LUT to numbered picture sequences, one task per frame, on this
machine or on a dask.distributed cluster."""

import concurrent.futures
import dataclasses
import os
import sys

from . import _tintwell


@dataclasses.dataclass
class FrameResults:
    """What apply_frames did: the frames written, {frame: output path}, and
    the frames that failed, {frame: reason}. Both in frame order."""

    written: dict = dataclasses.field(default_factory=dict)
    failed: dict = dataclasses.field(default_factory=dict)

    @property
    def ok(self):
        """Whether every frame was written."""
        return not self.failed

    def __repr__(self):
        return f"FrameResults({len(self.written)} written, {len(self.failed)} failed)"


def _apply_frame(lut, frame, source, target, options):
    """One frame, run where the scheduler puts it. A failure comes back as
    its reason rather than as an exception, so that it is reported with its
    frame and never stops the others."""
    try:
        _tintwell.apply_file(lut, source, target, **options)
    except _tintwell.LUTError as error:
        return frame, target, error.reason
    except OSError as error:
        return frame, target, f"{error.filename or source}: {error.strerror or error}"
    except Exception as error:  # noqa: BLE001 - every frame is reported, whatever went wrong
        return frame, target, f"{source}: {type(error).__name__}: {error}"
    return frame, target, None


def _frames_of(pattern, frames):
    """[(frame, input path)] of the pattern: those found on disk, or those
    of a range ("1001-1100"), a range object or any iterable of numbers."""
    if frames is None:
        found = _tintwell._frames_on_disk(pattern)
        if not found:
            raise ValueError(f"no frames match {os.fsdecode(pattern)}")
        return found
    if isinstance(frames, str):
        first, last = _tintwell._frame_range(frames)
        numbers = range(first, last + 1)
    else:
        numbers = list(frames)
        for number in numbers:
            if isinstance(number, bool) or not hasattr(number, "__index__"):
                raise TypeError(f"frames are whole numbers, not {type(number).__name__}")
    return [(int(n), _tintwell._frame_path(pattern, int(n))) for n in numbers]


def _output_of(out_pattern, frame, source):
    """The output of one frame: out_pattern's frame name, or the input's file
    name inside out_pattern when that is a folder."""
    if os.path.isdir(out_pattern):
        return os.path.join(os.fsdecode(out_pattern), os.path.basename(source))
    return _tintwell._frame_path(out_pattern, frame)


class _Progress:
    """Reports each finished frame: to a callable(done, total), or as a bar
    on standard error (True, or None when standard error is a terminal)."""

    def __init__(self, progress, total):
        self.total, self.done = total, 0
        if progress is None:
            progress = sys.stderr.isatty()
        self.call = progress if callable(progress) else (self._draw if progress else None)

    def _draw(self, done, total):
        width = 30
        filled = width * done // total if total else width
        sys.stderr.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{total} frames")
        if done == total:
            sys.stderr.write("\n")
        sys.stderr.flush()

    def advance(self):
        self.done += 1
        if self.call:
            self.call(self.done, self.total)


def apply_frames(
    lut,
    pattern,
    out_pattern,
    frames=None,
    client=None,
    *,
    interpolation="tetrahedral",
    bit_depth=None,
    compression=None,
    preserve_colorspace=False,
    progress=None,
):
    """Apply a LUT to a numbered sequence of pictures, one task per frame.

    pattern: the input frames as a printf-style pattern, "shot.%04d.exr" or
    "shot.%d.png" (as FFmpeg and oiiotool write them). out_pattern: the
    outputs, a pattern too ("graded/shot.%04d.exr"; its extension chooses the
    format), or an existing folder that receives each input's file name.
    frames: None for every frame of the pattern found on disk, a range
    "1001-1100" (both ends included), a range() or any iterable of frame
    numbers; a frame of a range that does not exist is a failure of its own.

    client: a dask.distributed Client; the frames then run as tasks on its
    workers (which need tintwell installed and the files at the same paths),
    the LUT sent to each of them once. Without one, the frames run on this
    machine, as many at a time as it has cores.

    Each frame is written as `tintwell apply` writes it (see apply_file):
    the input's format, sample type, compression and metadata are kept unless
    bit_depth or compression change them, and the file appears whole or not
    at all. progress: a callable(done, total) called as frames finish, True
    for a bar on standard error, False for nothing; by default a bar when
    standard error is a terminal.

    Returns FrameResults: failed frames are reported there, with their
    reasons, and never stop the others.
    """
    if not isinstance(lut, _tintwell.LUT):
        raise TypeError(f"apply_frames takes a tintwell.LUT, not {type(lut).__name__}")
    _tintwell._frame_path(pattern, 0)  # refuses a pattern without a frame number
    if not os.path.isdir(out_pattern):
        _tintwell._frame_path(out_pattern, 0)
    options = {"interpolation": interpolation, "bit_depth": bit_depth, "compression": compression,
               "preserve_colorspace": preserve_colorspace}
    if interpolation not in ("tetrahedral", "trilinear"):
        raise ValueError(f'interpolation must be "tetrahedral" or "trilinear", not "{interpolation}"')
    jobs = [(frame, source, _output_of(out_pattern, frame, source)) for frame, source in _frames_of(pattern, frames)]
    targets = [target for _, _, target in jobs]
    if len(set(targets)) != len(targets):
        raise ValueError("two frames would be written to the same output; give out_pattern a frame number")

    results = FrameResults()
    tracker = _Progress(progress, len(jobs))

    def record(frame, target, failure):
        if failure is None:
            results.written[frame] = target
        else:
            results.failed[frame] = failure
        tracker.advance()

    if client is None:
        workers = min(len(jobs), os.cpu_count() or 1) or 1
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            running = [pool.submit(_apply_frame, lut, frame, source, target, options) for frame, source, target in jobs]
            for done in concurrent.futures.as_completed(running):
                record(*done.result())
    else:
        import distributed

        # Sent once to every worker rather than once per task.
        shared = client.scatter(lut, broadcast=True, hash=False)
        futures = {}
        for frame, source, target in jobs:
            future = client.submit(_apply_frame, shared, frame, source, target, options, pure=False)
            futures[future] = (frame, target)
        for future in distributed.as_completed(futures):
            frame, target = futures[future]
            try:
                record(*future.result())
            except Exception as error:  # noqa: BLE001 - a lost worker fails its frame, not the run
                record(frame, target, f"{target}: the task failed: {type(error).__name__}: {error}")
    results.written = dict(sorted(results.written.items()))
    results.failed = dict(sorted(results.failed.items()))
    return results
