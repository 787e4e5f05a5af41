"""The package as Python users install it: `pip install .` and a wheel made
by `python -m build`, each into a fresh virtual environment (with the
system's packages, offline) and imported from outside the source tree. The
module is built in the existing CMake build, so this costs a link at most."""

import ast
import inspect
import json
import os
import pathlib
import re
import subprocess
import sys
import zipfile

import pytest

import tintwell

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = os.environ.get("TINTWELL_BUILD_DIR")
STUB = ROOT / "python" / "tintwell" / "__init__.pyi"

# Run by the installed interpreter, from a folder outside the source tree.
CHECK = r"""
import json, pathlib, sys
import numpy as np
import tintwell
from tintwell import _tintwell
package = pathlib.Path(tintwell.__file__).parent
lut = tintwell.LUT(np.linspace(0, 1, 5)[:, None] ** [1.0, 2.0, 0.5], input_bounds=(0.0, 2.0))
print(json.dumps({
    "package": str(package), "module": _tintwell.__file__, "prefix": sys.prefix,
    "files": sorted(p.name for p in package.iterdir()),
    "value": lut([[1.0, 1.0, 1.0]]).tolist()[0],
    "hald": tintwell.open(sys.argv[1]).size,
    "resources": sorted(p.relative_to(sys.prefix).as_posix()
                        for p in (pathlib.Path(sys.prefix) / "share" / "tintwell").glob("*/*")),
}))
"""


def run(command, **options):
    done = subprocess.run([str(part) for part in command], capture_output=True, text=True, **options)
    assert done.returncode == 0, f"{command}\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}"
    return done.stdout


@pytest.mark.skipif(not BUILD_DIR, reason="needs the CMake build folder in TINTWELL_BUILD_DIR (set by ctest)")
@pytest.mark.parametrize("how", ["pip-install", "build-wheel"])
def test_installs_into_a_fresh_environment_and_imports_from_there(tmp_path, how):
    environment = tmp_path / "venv"
    # Debian's pip and build, run by the environment's interpreter: nothing
    # is fetched.
    run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", environment])
    python = environment / "bin" / "python"
    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    env.update(TINTWELL_CMAKE_BUILD_DIR=BUILD_DIR, TINTWELL_PYTHON_BUILD_BASE=str(tmp_path / "setuptools"),
               PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    if how == "pip-install":
        run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", ROOT], env=env, cwd=tmp_path)
    else:
        run([python, "-m", "build", "--wheel", "--no-isolation", "--outdir", tmp_path / "dist", ROOT], env=env,
            cwd=tmp_path)
        (wheel,) = (tmp_path / "dist").glob("tintwell-*.whl")
        assert "linux" in wheel.name and f"cp{sys.version_info.major}{sys.version_info.minor}" in wheel.name
        names = zipfile.ZipFile(wheel).namelist()
        assert {"tintwell/__init__.py", "tintwell/__init__.pyi", "tintwell/py.typed", "tintwell/_frames.py"} <= set(names)
        assert any(name.startswith("tintwell/_tintwell") and name.endswith(".so") for name in names)
        run([python, "-m", "pip", "install", "--no-index", wheel], env=env, cwd=tmp_path)
    outside = tmp_path / "elsewhere"
    outside.mkdir()
    # A PNG Hald image needs the decoder module the package carries.
    env["TINTWELL_MODULE_DIR"] = ""
    found = json.loads(run([python, "-c", CHECK, ROOT / "tests" / "files" / "haldCLUT" / "warm-film-9.png"],
                           env=env, cwd=outside))
    assert pathlib.Path(found["package"]).is_relative_to(environment)
    assert pathlib.Path(found["module"]).is_relative_to(environment)
    assert {"__init__.py", "__init__.pyi", "py.typed", "_frames.py"} <= set(found["files"])
    # 1.0 is half way through the (0, 2) domain: the curves' middle entries.
    assert found["value"] == pytest.approx([0.5, 0.25, 0.5 ** 0.5])
    assert {"tintwell_png.so", "tintwell_tiff.so"} <= set(found["files"]) and found["hald"] == 9
    # The library's resource files where it looks for them: <prefix>/share/tintwell.
    shipped = sorted(p.relative_to(ROOT / "resources").as_posix() for p in (ROOT / "resources").glob("*.bundle/*"))
    assert found["resources"] == [f"share/tintwell/{name}" for name in shipped]
    # The version is the project's.
    listed = run([python, "-m", "pip", "show", "tintwell"], env=env, cwd=outside)
    version = next(line.split(":", 1)[1].strip() for line in listed.splitlines() if line.startswith("Version:"))
    assert f"VERSION {version} " in (ROOT / "CMakeLists.txt").read_text()


def stub_names():
    tree = ast.parse(STUB.read_text())
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
    return names


def test_type_hints_cover_the_public_names():
    assert set(tintwell.__all__) <= stub_names()


def runtime_parameters(target):
    """The keyword names a callable takes: from the signature line pybind11
    puts first in a compiled function's docstring, else from Python."""
    function = target.__init__ if isinstance(target, type) else target
    first = (function.__doc__ or "").splitlines()[0] if function.__doc__ else ""
    if "(" in first and first.split("(")[0] in (target.__name__, "__init__"):
        return set(re.findall(r"[(,]\s*\*{0,2}(\w+)\s*:", first)) - {"self", "kwargs", "args"}
    return set(inspect.signature(function).parameters) - {"self", "args", "kwargs"}


@pytest.mark.parametrize("name", [name for name in tintwell.__all__ if callable(getattr(tintwell, name))])
def test_type_hints_name_the_same_parameters(name):
    """Every keyword a public function or class takes is in its stub, so that
    type checkers accept real calls."""
    stub = next(node for node in ast.parse(STUB.read_text()).body if getattr(node, "name", None) == name)
    if isinstance(stub, ast.ClassDef):
        stub = next((node for node in stub.body if getattr(node, "name", None) == "__init__"), None)
        if stub is None:
            pytest.skip(f"{name} is not made by calling it")
    stubbed = {a.arg for a in stub.args.args + stub.args.kwonlyargs} - {"self", "cls"}
    assert runtime_parameters(getattr(tintwell, name)) <= stubbed
