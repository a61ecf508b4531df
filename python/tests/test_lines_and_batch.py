"""The line finder against `ortax-cli lines`, and batches on a thread pool and on a local
dask.distributed cluster."""

import csv
import functools
import io

import numpy as np
import pytest

import ortax
from conftest import drawn_lines_picture, lines_picture, photo_like_picture, write_png



def close_to_printed(value, text):
    """value printed with as many decimals as text has gives text."""
    decimals = len(text.split(".")[1]) if "." in text else 0
    return abs(value - float(text)) <= 0.5 * 10.0**-decimals + 1e-9 * abs(value)


@pytest.fixture(scope="module")
def finder_pictures(tmp_path_factory, samples):
    """The sample picture, one drawn with known lines, and a photo-like PNG."""
    d = tmp_path_factory.mktemp("finder")
    drawn, photo = d / "drawn.bmp", d / "photo.png"
    ortax.write(drawn, drawn_lines_picture())
    write_png(photo, photo_like_picture())
    return {"sample": samples / "lines.bmp", "drawn": drawn, "photo": photo}


# (find_lines keyword arguments, the same settings as ortax-cli lines options)
FINDER_SETTINGS = [
    ({}, []),
    (dict(origin=(120, 90), axis=(200, 60), count=5, method="high"),
     ["--origin", "120,90", "--axis", "200,60", "--count", "5", "--method", "high"]),
    (dict(light=True, segments=True, count=3), ["--light", "--segments", "--count", "3"]),
    (dict(segments=True, min_length=8, max_gap=2.5, mode="intercept", line_width=3.0),
     ["--segments", "--min-length", "8", "--max-gap", "2.5", "--mode", "intercept",
      "--line-width", "3.0"]),
    (dict(angle_step=0.5, min_angle=4, min_offset=6, threshold=20, step=4, threads=3),
     ["--angle-step", "0.5", "--min-angle", "4", "--min-offset", "6", "--threshold", "20",
      "--step", "4", "--threads", "3"]),
    (dict(find=("edges", "dark"), count=6), ["--find", "dark,edges", "--count", "6"]),
    (dict(find="light,edges", segments=True), ["--find", "light,edges", "--segments"]),
]


@pytest.mark.parametrize("kind", ["sample", "drawn", "photo"])
@pytest.mark.parametrize("kwargs,args", FINDER_SETTINGS)
def test_find_lines_matches_the_cli(cli, finder_pictures, kind, kwargs, args):
    picture = finder_pictures[kind]
    run = cli("lines", picture, "--format", "csv", *args)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split("\n")[0].startswith(ortax.LINES_CSV_HEADER)
    rows = list(csv.DictReader(io.StringIO(run.stdout)))
    lines = ortax.find_lines(picture, **kwargs)
    assert len(lines) == len(rows)
    for line, row in zip(lines, rows):
        assert line.rank == int(row["rank"])
        for name in ortax.LINE_FIELDS[1:]:
            assert close_to_printed(getattr(line, name), row[name]), (name, line, row)
        if kwargs.get("segments"):
            printed = [s.split() for s in row["segments"].split(";") if s]
            assert len(printed) == len(line.segments)
            for seg, texts in zip(line.segments, printed):
                for v, t in zip((seg.x1, seg.y1, seg.x2, seg.y2), texts):
                    assert close_to_printed(v, t), (seg, texts)
        else:
            assert line.segments is None and "segments" not in row
        assert line.kind == row["kind"]
        assert line.darker_side == (row["darker_side"] or None)
    table = ortax.lines_to_array(lines)
    assert table.dtype.names == ortax.LINE_FIELDS and len(table) == len(lines)
    np.testing.assert_array_equal(table["angle_deg"], [l.angle_deg for l in lines])
    # The same picture as an array finds the same lines.
    if kind != "sample":
        assert ortax.find_lines(ortax.read(picture), **kwargs) == lines


def test_find_lines_finds_the_drawn_lines(finder_pictures):
    lines = ortax.find_lines(finder_pictures["drawn"], count=3)
    assert len(lines) == 3
    found = sorted((round(l.angle_deg) % 180, l) for l in lines)
    for (angle, line), (true_angle, true_offset) in zip(found, [(0, -20), (30, 0), (90, -50)]):
        assert angle == true_angle, line
        assert abs(line.offset_px - true_offset) < 0.5, line
    # A single dark row as an array: angle 0, 10 px below the centre.
    img = np.full((100, 120), 230, np.uint8)
    img[60, :] = 10
    (line,) = ortax.find_lines(img, count=1)
    assert abs(line.angle_deg) < 1 and abs(line.offset_px + 10) < 1


# (find_lines keyword arguments, ortax-cli lines options refused by the same check)
BAD_FINDER_SETTINGS = [
    (dict(count=0), ["--count", "0"]),
    (dict(count=2.5), ["--count", "2.5"]),
    (dict(angle_step=0), ["--angle-step", "0"]),
    (dict(angle_step=11), ["--angle-step", "11"]),
    (dict(min_angle=-1), ["--min-angle", "-1"]),
    (dict(min_offset=float("nan")), ["--min-offset", "nan"]),
    (dict(max_gap=-2), ["--segments", "--max-gap", "-2"]),
    (dict(method="precise"), ["--method", "precise"]),
]


@pytest.mark.parametrize("kwargs,args", BAD_FINDER_SETTINGS)
def test_bad_finder_settings_fail_by_the_clis_checks(cli, finder_pictures, kwargs, args):
    picture = finder_pictures["drawn"]
    run = cli("lines", picture, *args)
    assert run.returncode == 2
    with pytest.raises(ValueError) as e:
        ortax.find_lines(picture, **kwargs)
    (name, value), = kwargs.items()
    message = str(e.value)
    assert message.startswith(f"find_lines: {name} ") and message.endswith(f", not {value!r}")
    cli_wants = run.stderr.strip().split(" ", 3)[3].split(", not")[0]
    assert message.split(" ", 2)[2].split(", not")[0].replace("'", "") == cli_wants


@pytest.mark.parametrize(
    "kwargs,error,message",
    [
        (dict(count="5"), TypeError, "find_lines: count wants a whole number of at least 1, "
                                     "not str '5'"),
        (dict(count=True), TypeError, "find_lines: count wants a whole number of at least 1, "
                                      "not bool True"),
        (dict(light="yes"), TypeError, "find_lines: light is True or False, not str 'yes'"),
        (dict(origin=(10.5, 10), axis=(50, 10)), ValueError,
         "find_lines: origin wants (x, y) in whole pixels, not (10.5, 10)"),
        (dict(origin=(7, 7), axis=(7, 7)), ValueError, None),
    ],
)
def test_finder_settings_are_python_values(finder_pictures, kwargs, error, message):
    with pytest.raises(error) as e:
        ortax.find_lines(finder_pictures["drawn"], **kwargs)
    if message:
        assert str(e.value) == message


def test_integral_floats_count_as_whole_numbers(finder_pictures):
    picture = finder_pictures["drawn"]
    assert ortax.find_lines(picture, count=3.0) == ortax.find_lines(picture, count=3)
    assert (ortax.find_lines(picture, origin=(100.0, 80.0), axis=(150.0, 80.0), count=2)
            == ortax.find_lines(picture, origin=(100, 80), axis=(150, 80), count=2))


def spot(path, method="max"):
    """A user function for batches: where the brightest spot of the transform lies."""
    e = ortax.extreme(ortax.transform(path, threads=1), method=method)
    return {"x": e.x, "y": e.y}


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    d = tmp_path_factory.mktemp("batch")
    paths = []
    for k in range(6):
        p = d / f"p{k}.bmp"
        ortax.write(p, lines_picture(40 + 4 * k, 60, seed=k))
        paths.append(p)
    broken = d / "broken.bmp"
    broken.write_bytes(b"BM not really")
    return paths, broken


def check_table(table, paths, broken):
    rows = table.to_dict("records") if hasattr(table, "to_dict") else table
    assert [r["file"] for r in rows] == [str(p) for p in [*paths, broken]]
    for r, p in zip(rows, paths):
        assert r["error"] is None
        assert (r["x"], r["y"]) == tuple(spot(p).values())
    assert rows[-1]["error"].startswith("OSError: cannot read")
    assert set(rows[-1]) == {"file", "x", "y", "error"}


def test_batch_on_a_thread_pool(files):
    paths, broken = files
    check_table(ortax.batch([*paths, broken], spot, workers=3), paths, broken)
    as_list = ortax.batch([*paths, broken], spot, frame=False, method="min")
    assert isinstance(as_list, list) and as_list[0].keys() == {"file", "x", "y", "error"}
    assert (as_list[0]["x"], as_list[0]["y"]) == tuple(spot(paths[0], "min").values())


def test_batch_progress_bar(files, capsys):
    paths, _ = files
    ortax.batch(paths[:2], spot, progress=True)
    err = capsys.readouterr().err
    assert "batch [" in err and "2/2" in err
    ortax.batch(paths[:2], spot, progress=False)
    assert capsys.readouterr().err == ""


def test_batch_on_a_local_dask_cluster(files):
    distributed = pytest.importorskip("distributed")
    paths, broken = files
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=False,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            assert len(client.scheduler_info()["workers"]) == 2
            check_table(ortax.batch([*paths, broken], spot, client=client), paths, broken)


def test_batch_of_find_lines(files):
    paths, broken = files
    table = ortax.batch([*paths, broken], count=3, frame=False)
    for p in paths:
        mine = [r for r in table if r["file"] == str(p)]
        expected = ortax.find_lines(p, count=3)
        assert [r["angle_deg"] for r in mine] == [l.angle_deg for l in expected]
    assert table[-1]["error"] is not None


def test_batch_table_columns(files):
    paths, broken = files
    names = ["file", *ortax.LINE_FIELDS, "origin", "axis", "mode", "kind", "darker_side", "error"]
    for selection in ([broken], [], [*paths[:2], broken]):
        table = ortax.batch(selection, count=2)
        assert list(table.columns) == names, selection
        assert str(table["rank"].dtype) == "Int64"
        rows = ortax.batch(selection, count=2, frame=False)
        assert all(list(r) == names for r in rows)
        assert all(isinstance(r["rank"], int) for r in rows if r["error"] is None)
    # One path is one file, not its letters.
    table = ortax.batch(str(paths[0]), count=2)
    assert set(table["file"]) == {str(paths[0])} and len(table) == 2
    # Segments only when asked for, as Segment records.
    table = ortax.batch(paths[:1], count=2, segments=True, min_length=5)
    assert list(table.columns) == [*names[:-1], "segments", "error"]
    for segs in table["segments"]:
        assert isinstance(segs, tuple) and all(isinstance(s, ortax.Segment) for s in segs)


def test_batch_refuses_a_misspelt_keyword_before_any_file(files, monkeypatch):
    paths, _ = files
    called = []
    real = ortax.find_lines

    @functools.wraps(real)
    def counted(*args, **kwargs):
        called.append(args)
        return real(*args, **kwargs)

    monkeypatch.setattr(ortax, "find_lines", counted)
    with pytest.raises(TypeError, match="unexpected keyword argument 'cuont'"):
        ortax.batch(paths, cuont=3)
    with pytest.raises(TypeError, match="unexpected keyword argument 'methd'"):
        ortax.batch(paths, spot, methd="min")
    assert not called
