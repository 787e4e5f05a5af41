"""Tintwell: read, check, convert and apply colour lookup tables (LUTs).

    import numpy as np
    import tintwell

    lut = tintwell.open("grade.cube")          # tintwell.LUT
    lut.kind, lut.size, lut.input_bounds       # "3D", 33, (0.0, 1.0)
    lut(np.array([[0.2, 0.4, 0.6]], np.float32))   # evaluate colours
    picture = tintwell.apply(lut, image)       # uint8/uint16/float32 images
    lut.resized(17).write("grade.dat")         # Kelvane DAT, written atomically

Errors of the library raise tintwell.LUTError, whose name, reason and
formatter attributes say what went wrong where.
"""

import json as _json

from ._tintwell import (
    LUT,
    Action,
    LUTError,
    action,
    action_ids,
    apply,
    formats,
    from_bytes,
    open,
)

# Shown as tintwell.LUT and tintwell.Action in help() and reprs, where users
# meet them, rather than under the compiled module's name.
for _public in (LUT, Action):
    _public.__module__ = __name__

__all__ = [
    "LUT",
    "Action",
    "LUTError",
    "Recipe",
    "action",
    "action_ids",
    "apply",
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
        if not isinstance(entries, list):
            raise ValueError("a recipe is a JSON array of action objects")
        return cls(Action.from_metadata(entry) for entry in entries)

    def __repr__(self):
        return f"Recipe([{', '.join(step.name for step in self.actions)}])"
