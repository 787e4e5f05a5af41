"""Tintwell: read, check, convert and apply colour lookup tables (LUTs).

    import numpy as np
    import tintwell

    lut = tintwell.open("grade.cube")          # tintwell.LUT
    lut.kind, lut.size, lut.input_bounds       # "3D", 33, (0.0, 1.0)
    lut(np.array([[0.2, 0.4, 0.6]], np.float32))   # evaluate colours
    picture = tintwell.apply(lut, image)       # uint8/uint16/float16/float32 images
    tintwell.apply_frames(lut, "plates/shot.%04d.exr", "graded/shot.%04d.exr")
    lut.resized(17).write("grade.dat")         # Kelvane DAT, written atomically

Errors of the library raise tintwell.LUTError, whose name, reason and
formatter attributes say what went wrong where.
"""

import functools as _functools
import json as _json

from . import _tintwell
from ._tintwell import LUT, Action, LUTError
from ._frames import FrameResults, apply_frames

# Shown as tintwell.LUT and tintwell.Action in help() and reprs, where users
# meet them, rather than under the compiled module's name.
for _public in (LUT, Action):
    _public.__module__ = __name__


def _by_name(function):
    """The compiled function as a Python function of this package: pickle
    (and so dask, sending tasks such as partial(tintwell.apply, lut) to
    other processes) can refer to it by name, which it cannot do for a
    compiled function."""

    @_functools.wraps(function)
    def call(*arguments, **keywords):
        return function(*arguments, **keywords)

    call.__module__, call.__qualname__ = __name__, function.__name__
    return call


action = _by_name(_tintwell.action)
action_ids = _by_name(_tintwell.action_ids)
apply = _by_name(_tintwell.apply)
apply_file = _by_name(_tintwell.apply_file)
formats = _by_name(_tintwell.formats)
from_bytes = _by_name(_tintwell.from_bytes)
open = _by_name(_tintwell.open)

__all__ = [
    "LUT",
    "Action",
    "LUTError",
    "Recipe",
    "action",
    "action_ids",
    "apply",
    "apply_file",
    "apply_frames",
    "FrameResults",
    "formats",
    "from_bytes",
    "open",
]


class Recipe:
    """An ordered list of actions that can be stored as JSON and replayed.

    The JSON form is an array with one object per action holding the
    action's metadata ("id" and its parameters).
    """

    def __init__(self, actions=()):
        self.actions = list(actions)
        for position, step in enumerate(self.actions):
            if not isinstance(step, Action):
                raise TypeError(
                    f"a recipe holds tintwell.Action objects; item {position} is {type(step).__name__}"
                    " (make actions with tintwell.action(id, **parameters))"
                )

    def __call__(self, lut):
        """Run every action in order on `lut` and return the result."""
        for step in self.actions:
            lut = step(lut)
        return lut

    def to_json(self):
        """The recipe as pretty-printed JSON text."""
        return _json.dumps([step.metadata for step in self.actions], indent=2)

    @classmethod
    def from_json(cls, text):
        """The recipe a JSON text (as to_json writes it) describes."""
        entries = _json.loads(text)
        if not isinstance(entries, list) or not all(isinstance(entry, dict) for entry in entries):
            raise ValueError("a recipe is a JSON array of action objects")
        return cls(Action.from_metadata(entry) for entry in entries)

    def __repr__(self):
        return f"Recipe([{', '.join(step.name for step in self.actions)}])"
