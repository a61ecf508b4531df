"""Every array a user has gives the transform and the lines of its uint8 equivalent."""

import numpy as np
import pytest

import ortax
from conftest import lines_picture

GREY = lines_picture(40, 56)
RGB = lines_picture(40, 56, rgb=True)
ALPHA = np.tile(np.linspace(0, 255, 56).astype(np.uint8), (40, 1))


def over_white(rgb, alpha):
    """The file reader's rule for 8-bit channels: c * a + 255 * (255 - a), rounded."""
    c, a = rgb.astype(int), alpha.astype(int)[..., None]
    return ((c * a + 255 * (255 - a) + 127) // 255).astype(np.uint8)


def big_endian(a):
    return a.astype(a.dtype.newbyteorder(">"))


class Memoryview:
    """Only the buffer protocol, as a bytes-like object from another library."""

    def __init__(self, a):
        self.view = memoryview(np.ascontiguousarray(a))


# (name, the array as given, its uint8 equivalent, keyword arguments)
CASES = [
    ("uint8", GREY, GREY, {}),
    ("float64 0..1", GREY / 255.0, GREY, {}),
    ("float64 0..255", GREY.astype(np.float64), GREY, {}),
    ("float32 0..1", (GREY / 255.0).astype(np.float32), GREY, {}),
    ("float16 0..1", (GREY / 255.0).astype(np.float16), None, {}),
    ("float16 0..255", GREY.astype(np.float16), GREY, {}),
    (">f8 0..1", big_endian(GREY / 255.0), GREY, {}),
    (">f4 0..255", big_endian(GREY.astype(np.float32)), GREY, {}),
    ("levels=(0, 255) on a dark float", np.minimum(GREY, 1).astype(float),
     np.minimum(GREY, 1), dict(levels=(0, 255))),
    ("levels=(0, 1)", GREY / 255.0, GREY, dict(levels=(0, 1))),
    ("uint16", GREY.astype(np.uint16) * 257, GREY, {}),
    (">u2", big_endian(GREY.astype(np.uint16) * 257), GREY, {}),
    ("uint16 rounding", np.full((40, 56), 32896, np.uint16), np.full((40, 56), 128, np.uint8), {}),
    ("int64", GREY.astype(np.int64), GREY, {}),
    ("int32", GREY.astype(np.int32), GREY, {}),
    (">i8", big_endian(GREY.astype(np.int64)), GREY, {}),
    ("int16", GREY.astype(np.int16), GREY, {}),
    ("bool", GREY < 100, np.where(GREY < 100, 0, 255).astype(np.uint8), {}),
    ("H x W x 1", GREY[..., None], GREY, {}),
    ("RGB", RGB, RGB, {}),
    ("RGB float 0..1", RGB / 255.0, RGB, {}),
    ("RGBA", np.dstack([RGB, ALPHA]), over_white(RGB, ALPHA), {}),
    ("RGBA opaque", np.dstack([RGB, np.full((40, 56), 255, np.uint8)]), RGB, {}),
    ("RGBA float", np.dstack([RGB, ALPHA]) / 255.0, None, {}),
    ("RGBA uint16", np.dstack([RGB, ALPHA]).astype(np.uint16) * 257, over_white(RGB, ALPHA), {}),
    ("list", GREY.tolist(), GREY, {}),
    ("nested list of floats", (GREY / 255.0).tolist(), GREY, {}),
    ("memoryview", memoryview(np.ascontiguousarray(GREY)), GREY, {}),
    ("Fortran order", np.asfortranarray(GREY), GREY, {}),
    ("strided view", np.repeat(np.repeat(GREY, 2, 0), 2, 1)[::2, ::2], GREY, {}),
]


@pytest.mark.parametrize("name,given,expected,kwargs", CASES, ids=[c[0] for c in CASES])
def test_arrays_read_as_their_uint8_equivalent(name, given, expected, kwargs):
    if expected is None:
        # float16 holds about 3 decimal digits: a level may round to its neighbour.
        base = np.asarray(given, dtype=np.float64)
        scale = 255.0 if base.max() <= 1 else 1.0
        if base.shape[-1] == 4 and base.ndim == 3:
            a = base[..., 3:]
            base = base[..., :3] * a + (1 - a)
        expected = np.floor(base * scale + 0.5).astype(np.uint8)
    result = ortax.transform(given, method="high", **kwargs)
    np.testing.assert_array_equal(result, ortax.transform(expected, method="high"), err_msg=name)
    assert (ortax.find_lines(given, count=3, **kwargs)
            == ortax.find_lines(expected, count=3)), name


def test_float16_of_any_content_reads_within_the_array():
    # A float16 array read with the wrong item size ran past its end; now it is its values.
    img = np.linspace(0, 1, 64 * 48, dtype=np.float16).reshape(48, 64)
    np.testing.assert_array_equal(
        ortax.transform(img),
        ortax.transform(np.floor(img.astype(np.float64) * 255 + 0.5).astype(np.uint8)))


def test_dask_arrays_are_computed():
    da = pytest.importorskip("dask.array")
    lazy = da.from_array(GREY / 255.0, chunks=(20, 28))
    np.testing.assert_array_equal(ortax.transform(lazy), ortax.transform(GREY))


def test_skimage_float_images_find_the_lines():
    data = pytest.importorskip("skimage.data")
    camera = data.camera()
    as_float = camera / 255.0
    found = ortax.find_lines(as_float, count=5, find="dark,light,edges")
    assert found == ortax.find_lines(camera, count=5, find="dark,light,edges") and found
    assert ortax.transform(as_float).std() > 0


@pytest.mark.parametrize(
    "image,error,words",
    [
        (np.full((8, 8), 300, np.int64), ValueError, "holds levels 0..255, this one 300..300"),
        (np.arange(64, dtype=np.int32).reshape(8, 8) - 5, ValueError, "this one -5..58"),
        (np.full((8, 8), 256.0), ValueError, "levels=(0, 255) the values must lie in 0..255"),
        (np.full((8, 8), 2.0), ValueError, None),
        (np.zeros((8, 8, 2)), TypeError, "not float64 of shape (8, 8, 2)"),
        (np.zeros((8, 8), np.complex128), TypeError, "not complex128 of shape (8, 8)"),
    ],
)
def test_refusals_name_what_was_found(image, error, words):
    with pytest.raises(error) as e:
        ortax.transform(image, levels=(0, 1) if words is None else None)
    if words:
        assert words in str(e.value)


def test_levels_are_one_of_two():
    with pytest.raises(ValueError, match=r"levels is \(0, 1\) or \(0, 255\), not \(0, 100\)"):
        ortax.transform(GREY / 255.0, levels=(0, 100))
    with pytest.raises(ValueError, match=r"levels=\(0, 1\) the values must lie in 0..1"):
        ortax.transform(GREY.astype(float), levels=(0, 1))
