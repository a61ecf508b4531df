"""Builds the Python module with CMake for the interpreter that runs this (pip's or build's).

The version is the CMake project's. The build tree is build/python-<version of Python>; it
builds the target _ortax only, without the desktop program, the tests or the benchmarks.
"""

import os
import pathlib
import re
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*Ortax\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name: str):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        tag = sysconfig.get_config_var("SOABI") or f"py{sys.version_info[0]}{sys.version_info[1]}"
        build = ROOT / "build" / f"python-{tag}"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 6)))
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
             f"-DPython_EXECUTABLE={sys.executable}", "-DORTAX_BUILD_GUI=OFF",
             "-DORTAX_BUILD_TESTS=OFF", "-DORTAX_BUILD_BENCH=OFF", "-DORTAX_BUILD_PYTHON=ON"],
            check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_ortax", "-j", jobs],
                       check=True)
        built = next((build / "python" / "ortax").glob("_ortax*.so"))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("ortax._ortax")],
    cmdclass={"build_ext": CMakeBuild},
)
