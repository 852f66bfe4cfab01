"""Builds the extension module with the project's own CMake build, so pip and CMake compile the
same sources with the same flags: `pip install . --no-build-isolation` works offline."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).parent.resolve()


def project_version():
    return re.search(r"project\(talvane VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


def cache_of(build):
    """The CMake cache of a build tree, empty where there is none."""
    try:
        return (build / "CMakeCache.txt").read_text()
    except OSError:
        return ""


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # A build tree of the project's own already configured with -DTALVANE_PYTHON=ON, named by
        # TALVANE_CMAKE_BUILD, serves as it is: the module is brought up to date there, not compiled again.
        existing = os.environ.get("TALVANE_CMAKE_BUILD")
        build = pathlib.Path(existing).resolve() if existing else pathlib.Path(self.build_temp).resolve() / "cmake"
        if not existing:
            # Optimised unless TALVANE_BUILD_TYPE says otherwise (the installation's own test builds Debug, faster).
            build_type = os.environ.get("TALVANE_BUILD_TYPE", "Release")
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), f"-DCMAKE_BUILD_TYPE={build_type}",
                            "-DTALVANE_PYTHON=ON", "-DTALVANE_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}"],
                           check=True)
        elif "TALVANE_PYTHON:BOOL=ON" not in cache_of(build):
            sys.exit(f"TALVANE_CMAKE_BUILD: '{build}' is no build tree of talvane configured with -DTALVANE_PYTHON=ON")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(6, os.cpu_count() or 1)))
        subprocess.run(["cmake", "--build", str(build), "--target", "_talvane", "--parallel", jobs], check=True)
        built = build / "python" / "talvane" / pathlib.Path(self.get_ext_filename(ext.name)).name
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    packages=["talvane"],
    package_dir={"": "python"},
    package_data={"talvane": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("talvane._talvane", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
