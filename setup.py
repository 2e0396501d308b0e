"""Builds morsehom._core with the project's CMake; the rest is in pyproject.toml."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
VERSION = re.search(r"project\(morsehom VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        # MORSEHOM_CMAKE_BUILD_DIR: a tree the project's CMake already configured
        # (CI's release build), so the module is not compiled a second time.
        reuse = os.environ.get("MORSEHOM_CMAKE_BUILD_DIR")
        if reuse:
            build = pathlib.Path(reuse).resolve()
            if not (build / "CMakeCache.txt").is_file():
                sys.exit(f"MORSEHOM_CMAKE_BUILD_DIR={reuse}: not a configured CMake build tree")
        else:
            build = pathlib.Path(self.build_temp).resolve() / "cmake"
            subprocess.check_call(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                                   f"-DPython3_EXECUTABLE={sys.executable}", "-DMORSEHOM_TESTS=OFF"])
        jobs = os.environ.get("MORSEHOM_BUILD_JOBS", "2")
        if subprocess.call(["cmake", "--build", str(build), "--target", "morsehom_python", "-j", jobs]) != 0:
            sys.exit("building the module failed (it needs pybind11 and Python's headers: "
                     "Debian pybind11-dev python3-dev)")
        built = next((build / "python" / "morsehom").glob("_core*"))
        dest = pathlib.Path(self.get_ext_fullpath(ext.name))
        dest.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, dest)


setup(version=VERSION, ext_modules=[Extension("morsehom._core", sources=[])], cmdclass={"build_ext": CMakeBuild})
