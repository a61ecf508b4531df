"""The install routes, as a Python user takes them: pip into a scratch venv, a wheel, and CMake's
python component. Slow (a build of the module alone), so only where ORTAX_INSTALL_TEST=1 (the
release build's run)."""

import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.skipif(os.environ.get("ORTAX_INSTALL_TEST") != "1",
                                reason="the install routes run in the release build's tests")

SYSTEM_PYTHON = "/usr/bin/python3"
CHECK = ("import importlib.metadata as m, numpy as np, ortax; "
         "img = np.full((40, 50), 220, np.uint8); img[20] = 20; "
         "print(ortax.__version__, m.version('ortax'), len(ortax.find_lines(img, count=1)), "
         "ortax.__file__)")


def project_version():
    import re
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*Ortax\s+VERSION\s+([0-9.]+)", text).group(1)


def run(args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, timeout=1500, **kwargs)
    assert done.returncode == 0, f"{args}\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}"
    return done.stdout


def clean_env():
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    return env


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    if not os.path.exists(SYSTEM_PYTHON):
        pytest.skip("no Debian Python")
    v = tmp_path_factory.mktemp("venv") / "v"
    run([SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", str(v)])
    return v


def test_pip_installs_the_module_with_its_metadata(venv, tmp_path):
    run([str(venv / "bin/pip"), "install", "--no-build-isolation", str(ROOT)], cwd=tmp_path,
        env=clean_env())
    out = run([str(venv / "bin/python"), "-c", CHECK], cwd=tmp_path, env=clean_env()).split()
    version = project_version()
    assert out[:3] == [version, version, "1"]
    assert out[3].startswith(str(venv))
    shown = run([str(venv / "bin/pip"), "show", "-f", "ortax"], env=clean_env())
    assert "ortax/py.typed" in shown and "ortax/__init__.pyi" in shown
    run([str(venv / "bin/pip"), "uninstall", "-y", "ortax"], env=clean_env())


def test_build_makes_a_wheel(venv, tmp_path):
    if subprocess.run([SYSTEM_PYTHON, "-c", "import build"]).returncode != 0:
        pytest.skip("python3-build is not installed")
    run([SYSTEM_PYTHON, "-m", "build", "--no-isolation", "--wheel", "--outdir", str(tmp_path),
         str(ROOT)], env=clean_env())
    (wheel,) = tmp_path.glob("ortax-*.whl")
    assert wheel.name.startswith(f"ortax-{project_version()}-cp3")
    names = zipfile.ZipFile(wheel).namelist()
    assert any(n.startswith("ortax/_ortax") and n.endswith(".so") for n in names)
    assert f"ortax-{project_version()}.dist-info/METADATA" in names
    run([str(venv / "bin/pip"), "install", str(wheel)], env=clean_env())
    assert run([str(venv / "bin/python"), "-c", CHECK], cwd=tmp_path,
               env=clean_env()).split()[2] == "1"


def test_cmake_installs_the_python_component_alone(tmp_path):
    build = ROOT / "build/release"
    if not (build / "CMakeCache.txt").exists():
        pytest.skip("no release build")
    run(["cmake", "--install", str(build), "--component", "python", "--prefix", str(tmp_path)])
    files = sorted(str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*") if p.is_file())
    site = f"lib/python{sys.version_info[0]}.{sys.version_info[1]}/dist-packages"
    assert all(f.startswith(site + "/ortax") for f in files), files
    assert f"{site}/ortax-{project_version()}.dist-info/METADATA" in files
    env = clean_env()
    env["PYTHONPATH"] = str(tmp_path / site)
    out = run([sys.executable, "-c", CHECK], cwd=tmp_path, env=env).split()
    assert out[:3] == [project_version(), project_version(), "1"]
    shutil.rmtree(tmp_path / "lib")
