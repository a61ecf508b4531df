"""The transform and the jobs from Python against ortax-cli's files, byte for byte."""

import numpy as np
import pytest

import ortax
from conftest import bmp_pixels, bmp_table, lines_picture

# (python keyword arguments, the same settings as ortax-cli options)
SETTINGS = [
    ({}, ["--auto-axis"]),
    (dict(origin=(20, 30), axis=(50, 10), method="high", line_width=3.5),
     ["--origin", "20,30", "--axis", "50,10", "--method", "high", "--line-width", "3.5"]),
    (dict(origin=(5, 40), axis=(5, 2), mode="intercept", step=2.5, threads=3),
     ["--origin", "5,40", "--axis", "5,2", "--mode", "intercept", "--step", "2.5",
      "--threads", "3"]),
    (dict(origin=(30, 20), axis=(10, 20), method="high", step=27.0),
     ["--origin", "30,20", "--axis", "10,20", "--method", "high", "--step", "27"]),
]


def written_levels(path):
    """The grey level of every pixel of a result file ortax-cli wrote, from its bytes."""
    pixels = bmp_pixels(path)
    if pixels.ndim == 3:
        assert (pixels[..., 0] == pixels[..., 1]).all() and (pixels[..., 1] == pixels[..., 2]).all()
        return pixels[..., 0]
    grey = bmp_table(path).astype(int).sum(axis=1) // 3
    return grey[pixels].astype(np.uint8)


@pytest.fixture(scope="module")
def pictures(tmp_path_factory, samples, request):
    """Inputs of each kind: grey and RGB pictures of our own and the sample picture."""
    d = tmp_path_factory.mktemp("pictures")
    grey, rgb = d / "grey.bmp", d / "rgb.bmp"
    ortax.write(grey, lines_picture())
    ortax.write(rgb, lines_picture(rgb=True))
    return {"grey": grey, "rgb": rgb, "sample": samples / "lines.bmp"}


@pytest.mark.parametrize("kind", ["grey", "rgb", "sample"])
@pytest.mark.parametrize("kwargs,args", SETTINGS)
def test_transform_is_what_the_cli_writes(cli, pictures, tmp_path, kind, kwargs, args):
    src = pictures[kind]
    out = tmp_path / "out.bmp"
    run = cli("transform", src, out, *args)
    assert run.returncode == 0, run.stderr
    expected = written_levels(out)
    from_path = ortax.transform(src, **kwargs)
    assert from_path.dtype == np.uint8 and from_path.shape == expected.shape
    np.testing.assert_array_equal(from_path, expected)
    np.testing.assert_array_equal(ortax.transform(ortax.read(src), **kwargs), expected)


def test_transform_of_public_pictures(cli, bmpsuite, tmp_path):
    # Colour tables that are not grey: the levels go to the nearest colours, as in the file.
    for name in ["g/pal8.bmp", "g/pal8gs.bmp", "g/pal8topdown.bmp", "g/rgb24.bmp"]:
        out = tmp_path / "out.bmp"
        assert cli("transform", bmpsuite / name, out, "--auto-axis").returncode == 0
        np.testing.assert_array_equal(ortax.transform(bmpsuite / name), written_levels(out),
                                      err_msg=name)


def test_array_layouts_give_the_same_result():
    img = lines_picture(40, 56)
    expected = ortax.transform(img, method="high")
    big = np.zeros((80, 112), np.uint8)
    big[::2, ::2] = img
    layouts = {
        "fortran": np.asfortranarray(img),
        "strided": big[::2, ::2],
        "transposed twice": img.T.copy().T,
        "float64": img.astype(np.float64),
        "float32 noisy": img.astype(np.float32) + 0.3,
        "reversed rows": np.ascontiguousarray(img[::-1])[::-1],
    }
    for name, a in layouts.items():
        np.testing.assert_array_equal(ortax.transform(a, method="high"), expected, err_msg=name)
    rgb = lines_picture(rgb=True)
    np.testing.assert_array_equal(ortax.transform(rgb[:, ::-1][:, ::-1]), ortax.transform(rgb))


def test_raw_values_are_the_unstretched_ones():
    img = lines_picture()
    kwargs = dict(origin=(30, 20), axis=(60, 25), method="high", line_width=2.0)
    raw = ortax.transform(img, raw=True, **kwargs)
    grey = ortax.transform(img, **kwargs)
    assert raw.dtype == np.float64 and raw.shape == grey.shape
    mn, mx = raw.min(), raw.max()
    stretched = np.trunc((raw - mn) * 255.0 / (mx - mn)).astype(int) % 256
    np.testing.assert_array_equal(grey[1:-1, 1:-1], stretched[1:-1, 1:-1])
    assert not grey[0].any() and not grey[-1].any() and not grey[:, 0].any()

    # Rough: the maximum level less the mean, before it is truncated.
    raw = ortax.transform(img, raw=True)
    grey = ortax.transform(img).astype(int)
    assert np.all((raw - (grey - 1) > -1e-9) & (raw - grey < 1 + 1e-9))


def wants(message):
    """What a refusal says the setting wants: the words between its name and ", not"."""
    return message.split(", not ")[0].split(" ", 2)[2].replace("'", "")


# (python keyword arguments, ortax-cli transform options refused by the same check, the
# Python message)
BAD_SETTINGS = [
    (dict(mode="angle"), ["--mode", "angle"],
     "transform: mode is 'distance' or 'intercept', not 'angle'"),
    (dict(method="fast"), ["--method", "fast"],
     "transform: method is 'rough' or 'high', not 'fast'"),
    (dict(step=-1.0), ["--step", "-1.0"], "transform: step wants a number of pixels >= 0, not -1.0"),
    (dict(step=float("nan")), ["--step", "nan"],
     "transform: step wants a number of pixels >= 0, not nan"),
    (dict(line_width=float("inf")), ["--line-width", "inf"],
     "transform: line_width wants a number of pixels >= 0, not inf"),
    (dict(threads=-2), ["--threads", "-2"], "transform: threads wants a whole number >= 1, not -2"),
]


@pytest.mark.parametrize("kwargs,args,message", BAD_SETTINGS)
def test_bad_settings_fail_by_the_clis_checks(cli, pictures, tmp_path, kwargs, args, message):
    run = cli("transform", pictures["grey"], tmp_path / "out.bmp", "--auto-axis", *args)
    assert run.returncode == 2
    with pytest.raises(ValueError) as e:
        ortax.transform(pictures["grey"], **kwargs)
    assert str(e.value) == message
    assert wants(str(e.value)) == wants(run.stderr.strip().removeprefix("ortax-cli: "))


@pytest.mark.parametrize(
    "kwargs,error,message",
    [
        (dict(origin=(3, 4)), ValueError, "transform: give origin and axis together, or neither"),
        (dict(origin=(1.5, 2), axis=(9, 9)), ValueError,
         "transform: origin wants (x, y) in whole pixels, not (1.5, 2)"),
        (dict(origin=(1, 2, 3), axis=(9, 9)), ValueError,
         "transform: origin wants (x, y) in whole pixels, not (1, 2, 3)"),
        (dict(origin="1,2", axis=(9, 9)), TypeError,
         "transform: origin wants (x, y) in whole pixels, not str '1,2'"),
        (dict(step="10"), TypeError, "transform: step wants a number of pixels >= 0, not str '10'"),
        (dict(threads=1.5), ValueError, "transform: threads wants a whole number >= 1, not 1.5"),
        (dict(raw=1), TypeError, "transform: raw is True or False, not int 1"),
        (dict(mode=1), TypeError, "transform: mode is 'distance' or 'intercept', not int 1"),
        (dict(origin=(7, 7), axis=(7, 7)), ValueError, None),
    ],
)
def test_settings_are_python_values(pictures, kwargs, error, message):
    with pytest.raises(error) as e:
        ortax.transform(pictures["grey"], **kwargs)
    if message:
        assert str(e.value) == message


def test_whole_numbers_may_be_integral_floats_and_numpy_scalars(pictures):
    expected = ortax.transform(pictures["grey"], origin=(20, 30), axis=(50, 10), threads=2)
    for origin, axis, threads in [((20.0, 30.0), (50.0, 10.0), 2.0),
                                  (np.array([20, 30]), (np.int64(50), np.float32(10)),
                                   np.int32(2))]:
        np.testing.assert_array_equal(
            ortax.transform(pictures["grey"], origin=origin, axis=axis, threads=threads),
            expected)
    np.testing.assert_array_equal(ortax.transform(pictures["grey"], step=np.float32(10)),
                                  ortax.transform(pictures["grey"], step=10))


def test_unreadable_files_raise_oserror_with_the_readers_reason(cli, tmp_path):
    broken = tmp_path / "broken.bmp"
    ortax.write(broken, lines_picture())
    broken.write_bytes(broken.read_bytes()[:100])
    text = tmp_path / "text.bmp"
    text.write_text("not a picture")
    for path in [tmp_path / "missing.bmp", broken, text, tmp_path]:
        run = cli("info", path)
        with pytest.raises(OSError) as e:
            ortax.read(path)
        assert "ortax-cli: " + str(e.value) == run.stderr.strip()
        with pytest.raises(OSError):
            ortax.transform(path)


@pytest.mark.parametrize(
    "image,error",
    [
        (np.zeros((8, 8, 2), np.uint8), TypeError),
        (np.zeros((8, 8, 5), np.uint8), TypeError),
        (np.zeros(8, np.uint8), TypeError),
        (np.zeros((2, 8, 8, 3), np.uint8), TypeError),
        (np.zeros((8, 8), np.complex64), TypeError),
        (np.array([["a", "b"], ["c", "d"]]), TypeError),
        (42, TypeError),
        (np.zeros((0, 8), np.uint8), ValueError),
        (np.full((8, 8), 256.0), ValueError),
        (np.full((8, 8), -0.5), ValueError),
        (np.full((8, 8), np.nan), ValueError),
        (np.full((8, 8), np.inf, np.float16), ValueError),
        (np.full((8, 8), 300, np.int64), ValueError),
        (np.full((8, 8), -1, np.int8), ValueError),
    ],
)
def test_bad_images(image, error):
    with pytest.raises(error):
        ortax.transform(image)


def test_jobs_are_what_the_cli_writes(cli, pictures, tmp_path):
    result = tmp_path / "result.bmp"
    assert cli("transform", pictures["sample"], result, "--auto-axis").returncode == 0
    cases = [
        (["invert", result, tmp_path / "a.bmp"], lambda r: ortax.invert(r)),
        (["invert", result, tmp_path / "b.bmp", "--range", "50,40,10,10"],
         lambda r: ortax.invert(r, range=(50, 40, 10, 10))),
        (["power", result, tmp_path / "c.bmp"], lambda r: ortax.power(r)),
        (["power", result, tmp_path / "d.bmp", "--n", "2.5", "--range", "5,6,120,100"],
         lambda r: ortax.power(r, 2.5, range=(5, 6, 120, 100))),
    ]
    for args, job in cases:
        assert cli(*args).returncode == 0
        for r in (result, ortax.read(result)):
            np.testing.assert_array_equal(job(r), written_levels(args[2]), err_msg=str(args))
    rgb = tmp_path / "rgb-result.bmp"
    ortax.write(rgb, lines_picture(rgb=True))
    assert cli("invert", rgb, tmp_path / "e.bmp").returncode == 0
    np.testing.assert_array_equal(ortax.invert(rgb)[..., ::-1], bmp_pixels(tmp_path / "e.bmp"))


def parse_cli_lines(text):
    return dict(line.split("=", 1) for line in text.split())


@pytest.mark.parametrize(
    "kwargs,args",
    [
        (dict(method="max"), ["--origin", "120,90", "--axis", "192,90"]),
        (dict(method="min", range=(10, 20, 60, 90)),
         ["--method", "min", "--range", "10,20,60,90", "--origin", "120,90", "--axis", "192,90"]),
        (dict(method="sum", origin=(120, 90), axis=(192, 90)),
         ["--method", "sum", "--origin", "120,90", "--axis", "192,90"]),
        (dict(origin=(120, 90), axis=(100, 30), mode="intercept", range=(0, 0, 240, 180)),
         ["--origin", "120,90", "--axis", "100,30", "--mode", "intercept", "--range",
          "0,0,240,180"]),
    ],
)
def test_extreme_is_what_the_cli_prints(cli, pictures, tmp_path, kwargs, args):
    result = tmp_path / "result.bmp"
    assert cli("transform", pictures["sample"], result, "--auto-axis").returncode == 0
    run = cli("extreme", result, *args)
    assert run.returncode == 0, run.stderr
    expected = parse_cli_lines(run.stdout)
    e = ortax.extreme(result, **kwargs)
    assert f"{e.x},{e.y}" == expected["point"]
    # Without points the automatic frame, as transform's.
    assert f"{e.angle:.3f}" == expected["angle"]
    assert f"{e.distance:.1f}" == expected["distance"]
    assert (",".join(map(str, e.line)) if e.line else "none") == expected["line"]
    assert str(e.value) == expected["value"]


@pytest.mark.parametrize(
    "call,error,message",
    [
        (lambda r: ortax.extreme(r, method="mean"), ValueError,
         "extreme: method is 'sum', 'min' or 'max', not 'mean'"),
        (lambda r: ortax.extreme(r, range=(0, 0, 3, 3)), ValueError,
         "extreme: range must be at least 4 x 4 pixels, not (0, 0, 3, 3)"),
        (lambda r: ortax.extreme(r, range=(0, 0, 500, 30)), ValueError,
         "extreme: range must lie inside the 240 x 180 image, not (0, 0, 500, 30)"),
        (lambda r: ortax.extreme(r, range="a,b"), TypeError,
         "extreme: range wants (left, top, right, bottom) in whole pixels, not str 'a,b'"),
        (lambda r: ortax.extreme(r, axis=(1, 1)), ValueError,
         "extreme: give origin and axis together, or neither"),
        (lambda r: ortax.extreme(r, origin=(-1, 3), axis=(5, 3)), ValueError,
         "extreme: origin must have x >= 0, not (-1, 3)"),
        (lambda r: ortax.power(r, n="x"), TypeError, "power: n wants a number, not str 'x'"),
        (lambda r: ortax.invert(r, range=(1, 2, 3, 4, 5)), ValueError,
         "invert: range wants (left, top, right, bottom) in whole pixels, not (1, 2, 3, 4, 5)"),
    ],
)
def test_bad_job_settings(pictures, call, error, message):
    with pytest.raises(error) as e:
        call(pictures["sample"])
    assert str(e.value) == message


def test_profiles():
    img = lines_picture(30, 40)
    rgb = np.stack([img, img // 2, 255 - img], axis=2)
    s = rgb.astype(np.int64).sum(axis=2)
    p = ortax.profiles(rgb, method="sum")
    np.testing.assert_array_equal(p.x, s.sum(axis=0))
    np.testing.assert_array_equal(p.y, s.sum(axis=1))
    p = ortax.profiles(rgb, range=(30, 25, 5, 4), method="min")
    expected_x = np.zeros(40, int)
    expected_x[5:30] = s[4:25, 5:30].min(axis=0)
    expected_y = np.zeros(30, int)
    expected_y[4:25] = s[4:25, 5:30].min(axis=1)
    np.testing.assert_array_equal(p.x, expected_x)
    np.testing.assert_array_equal(p.y, expected_y)
    p = ortax.profiles(img)
    np.testing.assert_array_equal(p.x, 3 * img.astype(int).max(axis=0))
    with pytest.raises(ValueError, match="method is 'sum', 'min' or 'max'"):
        ortax.profiles(img, method="median")


def test_read_and_write(tmp_path, bmpsuite):
    grey, rgb = lines_picture(), lines_picture(rgb=True)
    for img in (grey, rgb):
        ortax.write(tmp_path / "x.bmp", img)
        back = ortax.read(tmp_path / "x.bmp")
        assert back.dtype == np.uint8
        np.testing.assert_array_equal(back, img)
    assert ortax.read(bmpsuite / "g/pal8gs.bmp").ndim == 2
    assert ortax.read(bmpsuite / "g/pal8.bmp").shape == (64, 127, 3)
    top_down = ortax.read(bmpsuite / "g/pal8topdown.bmp")
    np.testing.assert_array_equal(top_down, ortax.read(bmpsuite / "g/pal8.bmp"))
    with pytest.raises(OSError):
        ortax.write(tmp_path / "no/such/folder/x.bmp", grey)
