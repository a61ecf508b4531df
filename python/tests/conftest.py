"""Fixtures shared by the module's tests: ortax-cli, the sample pictures, and small pictures of
our own with dark lines on a light ground."""

import os
import pathlib
import struct
import subprocess

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def _cli_path():
    path = os.environ.get("ORTAX_CLI") or str(ROOT / "build/release/src/cli/ortax-cli")
    return path if os.path.exists(path) else None


@pytest.fixture(scope="session")
def cli():
    """Runs ortax-cli with the arguments; returns the CompletedProcess (text)."""
    path = _cli_path()
    if path is None:
        pytest.skip("ortax-cli is not built")

    def run(*args):
        return subprocess.run([path, *map(str, args)], capture_output=True, text=True,
                              timeout=120)

    return run


@pytest.fixture(scope="session")
def samples():
    return pathlib.Path(os.environ.get("ORTAX_SAMPLES", ROOT / "samples"))


@pytest.fixture(scope="session")
def bmpsuite():
    path = pathlib.Path(os.environ.get("ORTAX_BMPSUITE", ROOT.parent / "shared/testdata/bmpsuite"))
    if not path.is_dir():
        pytest.skip("the public BMP suite is not there")
    return path


def lines_picture(h=48, w=64, rgb=False, seed=1):
    """Light ground, a dark diagonal, a dark row and some noise."""
    rng = np.random.default_rng(seed)
    img = rng.integers(200, 240, size=(h, w)).astype(np.uint8)
    for x in range(min(h, w)):
        img[x, x] = 25
    img[h // 3, :] = 40
    if rgb:
        img = np.stack([img, np.roll(img, 1, axis=1), 255 - img // 2], axis=2)
    return np.ascontiguousarray(img)


def bmp_pixels(path):
    """The pixel bytes of an uncompressed 8- or 24-bit BMP file, top row first: H x W
    (colour-table indices) or H x W x 3 in the file's blue, green, red order."""
    return _bmp(path)[0]


def bmp_table(path):
    """The colour table of an 8-bit BMP file as N x 3 (blue, green, red)."""
    data = pathlib.Path(path).read_bytes()
    header = struct.unpack_from("<I", data, 14)[0]
    colors = struct.unpack_from("<I", data, 46)[0] or 256
    table = np.frombuffer(data, np.uint8, count=4 * colors, offset=14 + header)
    return table.reshape(colors, 4)[:, :3]


def _bmp(path):
    data = pathlib.Path(path).read_bytes()
    off = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    assert bits in (8, 24), bits
    stride = (w * bits // 8 + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, count=stride * abs(h), offset=off).reshape(abs(h), stride)
    rows = rows[:, : w * bits // 8]
    if h > 0:
        rows = rows[::-1]
    return (rows.reshape(abs(h), w) if bits == 8 else rows.reshape(abs(h), w, 3)),
