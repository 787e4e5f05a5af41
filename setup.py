"""Builds the compiled part of the tintwell package (`_tintwell`) with the
project's CMake build; the package's metadata is in pyproject.toml.

Environment:
  TINTWELL_CMAKE_BUILD_DIR    an existing CMake build folder to build the
                              module in (for example build/, configured for
                              the same interpreter): nothing is configured and
                              what is already built is reused. By default a
                              Release build of the library and the module
                              alone in <build base>/cmake.
  TINTWELL_PYTHON_BUILD_BASE  where setuptools keeps its own build files and
                              the package metadata (default build-python/).
  CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: the core count).
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
BUILD_BASE = pathlib.Path(os.environ.get("TINTWELL_PYTHON_BUILD_BASE") or ROOT / "build-python").resolve()
# The library finds these beside its installed prefix (<prefix>/share/tintwell).
RESOURCE_BUNDLES = ["TransferFunctionLUTs.bundle", "ManufacturerLUTs.bundle"]
# Opened by the library when it needs them (the PNG decoder on OpenImageIO, the
# TIFF codec on libtiff).
LOADABLE_MODULES = ["tintwell_png.so", "tintwell_tiff.so"]


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", text).group(1)


def resource_files():
    entries = []
    for bundle in RESOURCE_BUNDLES:
        files = sorted(p for p in (ROOT / "resources" / bundle).iterdir() if p.is_file())
        entries.append((f"share/tintwell/{bundle}", [str(p.relative_to(ROOT)) for p in files]))
    return entries


def cached_setting(build_dir, name):
    match = re.search(rf"^{name}:[A-Z]+=(.*)$", (build_dir / "CMakeCache.txt").read_text(), re.MULTILINE)
    return match.group(1) if match else None


class CMakeExtension(Extension):
    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    """Configures (once) and builds the module's CMake target, then copies the
    shared object to where setuptools packs it."""

    def build_extension(self, extension):
        chosen = os.environ.get("TINTWELL_CMAKE_BUILD_DIR")
        build_dir = pathlib.Path(chosen).resolve() if chosen else BUILD_BASE / "cmake"
        if chosen:
            if not (build_dir / "CMakeCache.txt").exists():
                sys.exit(f"TINTWELL_CMAKE_BUILD_DIR={chosen} is not a configured CMake build folder")
            python = cached_setting(build_dir, "Python3_EXECUTABLE")
            if python and os.path.realpath(python) != os.path.realpath(sys.executable):
                sys.exit(f"{chosen} builds the module for {python}, not for {sys.executable}")
        elif not (build_dir / "CMakeCache.txt").exists():
            self.configure(build_dir)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", extension.target, "-j", jobs], check=True)
        built = sorted((build_dir / "tintwell").glob(f"{extension.target}*.so"))
        if not built:
            sys.exit(f"the build made no {extension.target} module in {build_dir / 'tintwell'}")
        target = pathlib.Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[-1], target)
        # The library's loadable modules (built with the extension) go beside
        # it, where the library looks first.
        for name in LOADABLE_MODULES:
            found = sorted(build_dir.glob(f"lib*/**/tintwell/{name}"))
            if not found:
                sys.exit(f"the build made no {name} in {build_dir}")
            shutil.copyfile(found[0], target.parent / name)

    @staticmethod
    def configure(build_dir):
        command = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                   "-DTINTWELL_BUILD_TESTS=OFF", "-DTINTWELL_BUILD_BENCH=OFF", "-DTINTWELL_BUILD_APP=OFF",
                   f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja"):
            command += ["-G", "Ninja"]
        # A compiler cache shared with the project's own builds makes this
        # build cheap where one of them ran before.
        if shutil.which("ccache") and "CMAKE_CXX_COMPILER_LAUNCHER" not in os.environ:
            command += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        subprocess.run(command, check=True)


BUILD_BASE.mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[CMakeExtension("tintwell._tintwell", target="_tintwell")],
    cmdclass={"build_ext": CMakeBuild},
    data_files=resource_files(),
    options={"build": {"build_base": str(BUILD_BASE)}, "egg_info": {"egg_base": str(BUILD_BASE)}},
    zip_safe=False,
)
