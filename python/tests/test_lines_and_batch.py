"""The line finder against `ortax-cli lines`, and batches on a thread pool and on a local
dask.distributed cluster."""

import csv
import io

import numpy as np
import pytest

import ortax
from conftest import lines_picture

needs_finder = pytest.mark.skipif(not ortax.HAVE_LINE_FINDER,
                                  reason="this build has no line finder yet")


def cli_has_lines(cli):
    return any(line.split()[:1] == ["lines"] for line in cli("--help").stdout.splitlines())


def close_to_printed(value, text):
    """value printed with as many decimals as text has gives text."""
    decimals = len(text.split(".")[1]) if "." in text else 0
    return abs(value - float(text)) <= 0.5 * 10.0**-decimals + 1e-9 * abs(value)


@needs_finder
@pytest.mark.parametrize(
    "kwargs,args",
    [
        ({}, []),
        (dict(origin=(120, 90), axis=(200, 60), count=5, method="high"),
         ["--origin", "120,90", "--axis", "200,60", "--count", "5", "--method", "high"]),
        (dict(light=True, segments=True, count=3), ["--light", "--segments", "--count", "3"]),
    ],
)
def test_find_lines_matches_the_cli(cli, samples, kwargs, args):
    if not cli_has_lines(cli):
        pytest.skip("ortax-cli has no lines command yet")
    picture = samples / "lines.bmp"
    run = cli("lines", picture, "--format", "csv", *args)
    assert run.returncode == 0, run.stderr
    rows = list(csv.DictReader(io.StringIO(run.stdout)))
    lines = ortax.find_lines(picture, **kwargs)
    assert len(lines) == len(rows) > 0
    for line, row in zip(lines, rows):
        assert line.rank == int(row["rank"])
        for name in ortax.LINE_FIELDS[1:]:
            assert close_to_printed(getattr(line, name), row[name]), (name, line, row)
    table = ortax.lines_to_array(lines)
    assert table.dtype.names == ortax.LINE_FIELDS and len(table) == len(lines)
    np.testing.assert_array_equal(table["angle_deg"], [l.angle_deg for l in lines])


@needs_finder
def test_find_lines_finds_the_drawn_line():
    img = np.full((100, 120), 230, np.uint8)
    img[60, :] = 10  # a dark row, 10 px below the centre: angle 0, offset -10 as shown
    lines = ortax.find_lines(img, count=1)
    assert len(lines) == 1
    assert abs(lines[0].angle_deg) < 1 and abs(lines[0].offset_px + 10) < 1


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


@needs_finder
def test_batch_of_find_lines(files):
    paths, broken = files
    table = ortax.batch([*paths, broken], count=3, frame=False)
    for p in paths:
        mine = [r for r in table if r["file"] == str(p)]
        expected = ortax.find_lines(p, count=3)
        assert [r["angle_deg"] for r in mine] == [l.angle_deg for l in expected]
    assert table[-1]["error"] is not None
