"""Fixtures shared by the module's tests: ortax-cli, the sample pictures, and small pictures of
our own with dark lines on a light ground."""

import os
import pathlib
import struct
import subprocess
import zlib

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


def drawn_lines_picture(h=160, w=200):
    """A light ground with three dark lines of known place, anti-aliased: a row 20 px below the
    centre (angle 0, offset -20 as shown from the automatic origin), a column 50 px right of it
    (angle 90, offset -50: right of an upward line) and a line at 30 degrees through the
    centre; mild noise."""
    yy, xx = np.mgrid[0:h, 0:w].astype(float)
    cx, cy = w // 2, h // 2
    ink = np.zeros((h, w))
    for nx, ny, d in [(0.0, 1.0, 20.0), (1.0, 0.0, 50.0),
                      (-np.sin(np.radians(30)), -np.cos(np.radians(30)), 0.0)]:
        dist = np.abs((xx - cx) * nx + (yy - cy) * ny - d)
        ink = np.maximum(ink, np.clip(1.5 - dist, 0, 1))  # 2 px wide, soft edges
    rng = np.random.default_rng(7)
    img = 225 - 190 * ink + rng.normal(0, 3, (h, w))
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def photo_like_picture(h=180, w=240, seed=3):
    """RGB, as a photo is: uneven light, smooth blotches of colour, grain, a dark pole, a
    horizon where the sky meets darker ground, and a thin wire across."""
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:h, 0:w].astype(float)
    light = 0.75 + 0.25 * np.cos((xx - 0.7 * w) / w * 2.5) * np.cos((yy - 0.2 * h) / h * 2.0)
    base = np.empty((h, w, 3))
    horizon = 0.55 * h + 0.08 * (xx - w / 2)
    sky = yy < horizon
    base[..., 0] = np.where(sky, 170, 110)
    base[..., 1] = np.where(sky, 195, 120)
    base[..., 2] = np.where(sky, 230, 80)
    for _ in range(6):  # blotches
        fx, fy, ph = rng.uniform(0.01, 0.06, 2).tolist() + [rng.uniform(0, 6.3)]
        base += 12 * np.sin(fx * xx + fy * yy + ph)[..., None] * rng.uniform(-1, 1, 3)
    pole = np.clip(4.0 - np.abs(xx - 0.3 * w - 0.05 * (yy - h / 2)), 0, 1)
    wire = np.clip(1.2 - np.abs(yy - 0.25 * h - 0.3 * (xx - w / 2)), 0, 1)
    ink = np.maximum(pole, 0.8 * wire)[..., None]
    img = (base * light[..., None]) * (1 - ink) + 30 * ink + rng.normal(0, 4, (h, w, 3))
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def write_png(path, img):
    """An 8-bit grey or RGB PNG file of the array."""
    h, w = img.shape[:2]
    raw = b"".join(b"\x00" + np.ascontiguousarray(img[y]).tobytes() for y in range(h))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", w, h, 8, 2 if img.ndim == 3 else 0, 0, 0, 0)
    pathlib.Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                                   + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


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
