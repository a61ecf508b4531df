"""What calling through Python costs: the module against the engine alone (best times).

1. One transform of 512 x 512 through ortax.transform against the same transform timed by
   bench_transform (Google Benchmark, C++), on the same picture, in one run.
2. One find_lines of a 512 x 512 file against ortax-cli lines on the same file, per file of a
   run over many copies of it (so the process start is not counted).
3. A batch of find_lines over 200 pictures of 512 x 512 against ortax-cli lines on the same
   files, one process per core at a time; and the transform batch the same way.

4. What a call costs besides the engine: find_lines of 16 x 16 and transform of 8 x 8 on one
   thread, arrays of uint8 and of float64 in 0..1.

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/bench_python.py [BUILD]
    ... bench_python.py [BUILD] --batch     # 4 and the find_lines batch against 16 processes only
"""

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

import ortax

ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
BUILD = pathlib.Path(ARGS[0] if ARGS else "build/release")
# The batch is measured against this many ortax-cli processes at a time, and runs as many
# threads.
PARALLEL = 16
CORES = os.cpu_count() or 1
SIDE = 512


def bench_picture(side):
    """The picture bench_transform uses: dark lines and a little noise on a light ground."""
    img = np.empty((side, side), np.uint8)
    state = 7
    for y in range(side):
        for x in range(side):
            state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
            v = 200 + (state >> 27)
            if ((x + 2 * y) % (side // 3) == 0 or (3 * x - y + side) % (side // 2) == 0
                    or x == side // 4):
                v = 20
            img[y, x] = v
    return img


def engine_seconds(name, threads):
    exe = BUILD / "bench/bench_transform"
    out = subprocess.run(
        [exe, f"--benchmark_filter=^{name}/{SIDE}/{threads}/real_time$", "--benchmark_format=json",
         "--benchmark_min_time=0.5", "--benchmark_repetitions=5"],
        capture_output=True, text=True, check=True).stdout
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return min(b["real_time"] * unit[b["time_unit"]] for b in json.loads(out)["benchmarks"]
               if b.get("run_type") == "iteration")


def python_seconds(img, repeat, **kwargs):
    ortax.transform(img, **kwargs)
    times = []
    for _ in range(5):
        t = time.perf_counter()
        for _ in range(repeat):
            ortax.transform(img, **kwargs)
        times.append((time.perf_counter() - t) / repeat)
    return min(times)


def lines_picture(side, seed):
    """Twenty dark anti-aliased lines of random angle and width in light noise, as bench_lines
    draws them (not pixel for pixel)."""
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:side, 0:side].astype(np.float32)
    ink = np.zeros((side, side), np.float32)
    for _ in range(20):
        px, py = side * (0.2 + 0.6 * rng.random(2))
        psi = np.pi * rng.random()
        width = 1.0 + 2.0 * rng.random()
        dist = np.abs((xx - px) * -np.sin(psi) + (yy - py) * np.cos(psi))
        ink = np.maximum(ink, np.clip(width / 2 + 0.5 - dist, 0, 1))
    img = 220 - 180 * ink + rng.normal(0, 12, (side, side))
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def transform_file(path):
    return {"max": int(ortax.transform(path, threads=1).max())}


def best_of(rounds, call):
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        call()
        times.append(time.perf_counter() - t)
    return min(times)


def cli_lines_per_file(cli, path, args, n=20):
    """Seconds per file of ortax-cli lines over n copies of one file, the start left out."""
    def run(k):
        subprocess.run([cli, "lines", *[path] * k, "--format", "csv", *args],
                       check=True, capture_output=True)
    return (best_of(3, lambda: run(n + 1)) - best_of(3, lambda: run(1))) / n


def parallel_cli(commands, at_a_time=CORES):
    """Runs the commands, at_a_time processes at a time (a new one as soon as any ends); the
    seconds it took."""
    t = time.perf_counter()
    running = {}
    pending = list(commands)
    while pending or running:
        while pending and len(running) < at_a_time:
            q = subprocess.Popen(pending.pop(0), stdout=subprocess.DEVNULL)
            running[q.pid] = q
        pid, status = os.wait()
        q = running.pop(pid, None)
        if q is not None and os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError(f"{q.args} failed")
    return time.perf_counter() - t


def dask_batch(paths, func, **kwargs):
    """ortax.batch on a local cluster of 4 processes, the cluster's start left out."""
    import distributed

    with distributed.LocalCluster(n_workers=4, threads_per_worker=CORES // 4,
                                  processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        client.submit(sum, [1]).result()
        t = time.perf_counter()
        table = ortax.batch(paths, func, client=client, progress=False, **kwargs)
        seconds = time.perf_counter() - t
    assert table["error"].isna().all()
    return seconds


def lines_section(d, cli):
    print(f"\n## find_lines, {SIDE} x {SIDE}, twenty lines in noise, {CORES} cores")
    print("| case | ortax-cli lines, per file | ortax.find_lines (path) | (array) | overhead |")
    print("|---|---|---|---|---|")
    img = lines_picture(SIDE, 1)
    path = pathlib.Path(d) / "one.bmp"
    ortax.write(path, img)
    for name, kwargs, args in [
        ("rough, step 10, 1 thread", dict(threads=1), ["--threads", "1"]),
        (f"rough, step 10, {CORES} threads", {}, []),
        (f"high precision, {CORES} threads", dict(method="high"), ["--method", "high"]),
    ]:
        e = p = a = float("inf")
        for _ in range(3):  # in turns, so that both see the same load
            e = min(e, cli_lines_per_file(cli, path, args))
            p = min(p, best_of(5, lambda: ortax.find_lines(path, **kwargs)))
            a = min(a, best_of(5, lambda: ortax.find_lines(img, **kwargs)))
        print(f"| {name} | {e * 1e3:.1f} ms | {p * 1e3:.1f} ms | {a * 1e3:.1f} ms | "
              f"{(p / e - 1) * 100:+.1f} % |")
    tiny = lines_picture(16, 2)
    fixed = best_of(5, lambda: [ortax.find_lines(tiny, threads=1) for _ in range(100)]) / 100
    print(f"\nfind_lines on 16 x 16 (what a call costs besides the finder): {fixed * 1e3:.3f} ms")

    print(f"\n## Batch of find_lines, 200 pictures of {SIDE} x {SIDE}, {CORES} cores")
    paths = []
    for k in range(200):
        p = pathlib.Path(d) / f"l{k:03}.bmp"
        ortax.write(p, lines_picture(SIDE, 100 + k))
        paths.append(p)
    one = parallel_cli([[cli, "lines", p, "--format", "csv", "--threads", "1"] for p in paths])
    chunks = [paths[k::CORES] for k in range(CORES)]
    chunked = parallel_cli([[cli, "lines", *c, "--format", "csv", "--threads", "1"]
                            for c in chunks])
    print("| run | time | against ortax-cli |")
    print("|---|---|---|")
    print(f"| {CORES} ortax-cli lines processes at a time, one file each | {one:.2f} s | "
          f"1.00 x |")
    print(f"| {CORES} ortax-cli lines processes, {len(chunks[0])} files each | {chunked:.2f} s | "
          f"{chunked / one:.2f} x |")
    t = time.perf_counter()
    table = ortax.batch(paths, progress=False)
    pool_s = time.perf_counter() - t
    assert table["error"].isna().all()
    print(f"| ortax.batch (find_lines), local thread pool | {pool_s:.2f} s | "
          f"{pool_s / one:.2f} x |")
    try:
        dask_s = dask_batch(paths, None)
    except ImportError:
        return
    print(f"| ortax.batch (find_lines), dask LocalCluster 4 processes x {CORES // 4} threads | "
          f"{dask_s:.2f} s | {dask_s / one:.2f} x |")


def fixed_cost_section():
    print("\n## What a call costs besides the engine (one thread)")
    print("| call | best of 5 x 2000 |")
    print("|---|---|")
    tiny = lines_picture(16, 2)
    for name, call in [
        ("find_lines, 16 x 16 uint8", lambda: ortax.find_lines(tiny, threads=1)),
        ("find_lines, 16 x 16 float64 0..1", lambda: ortax.find_lines(tiny / 255.0, threads=1)),
        ("transform, 8 x 8 uint8", lambda: ortax.transform(tiny[:8, :8], threads=1)),
        ("transform, 8 x 8, given points", lambda: ortax.transform(
            tiny[:8, :8], origin=(4, 4), axis=(7, 4), threads=1)),
    ]:
        call()
        seconds = best_of(5, lambda: [call() for _ in range(2000)]) / 2000
        print(f"| {name} | {seconds * 1e3:.3f} ms |")


def batch_section(d, cli, rounds=3):
    """The find_lines batch against PARALLEL ortax-cli lines processes, in turns."""
    print(f"\n## Batch of find_lines, 200 pictures of {SIDE} x {SIDE}, {PARALLEL} at a time, "
          f"{CORES} cores, {rounds} rounds in turns")
    paths = []
    for k in range(200):
        p = pathlib.Path(d) / f"b{k:03}.bmp"
        ortax.write(p, lines_picture(SIDE, 100 + k))
        paths.append(p)
    commands = [[cli, "lines", p, "--format", "csv", "--threads", "1"] for p in paths]
    cli_times, pool_times = [], []
    for _ in range(rounds):
        cli_times.append(parallel_cli(commands, PARALLEL))
        t = time.perf_counter()
        table = ortax.batch(paths, workers=PARALLEL, progress=False)
        pool_times.append(time.perf_counter() - t)
        assert table["error"].isna().all()
    print("| run | rounds | best | against ortax-cli (best) |")
    print("|---|---|---|---|")
    print(f"| {PARALLEL} ortax-cli lines processes at a time, one file each | "
          f"{', '.join(f'{t:.2f}' for t in cli_times)} s | {min(cli_times):.2f} s | 1.00 x |")
    print(f"| ortax.batch (find_lines), {PARALLEL} threads | "
          f"{', '.join(f'{t:.2f}' for t in pool_times)} s | {min(pool_times):.2f} s | "
          f"{min(pool_times) / min(cli_times):.2f} x |")
    print("round by round: " + ", ".join(f"{p / c:.2f} x" for p, c in zip(pool_times, cli_times)))


def interrupt_section(d, rounds=5):
    """From Ctrl-C to KeyboardInterrupt out of a batch of long calls on 16 threads."""
    import _thread
    import threading

    paths = []
    for k in range(32):
        p = pathlib.Path(d) / f"i{k:02}.bmp"
        ortax.write(p, lines_picture(768, 300 + k))
        paths.append(p)
    delays = []
    for _ in range(rounds):
        fired = []
        timer = threading.Timer(0.5, lambda: (fired.append(time.perf_counter()),
                                              _thread.interrupt_main()))
        timer.start()
        try:
            ortax.batch(paths, workers=PARALLEL, progress=False, step=0.02, method="high",
                        line_width=6.0)
        except KeyboardInterrupt:
            delays.append(time.perf_counter() - fired[0])
        timer.cancel()
        while threading.active_count() > 1:
            time.sleep(0.01)
    print(f"\n## Ctrl-C in a batch on {PARALLEL} threads: "
          + ", ".join(f"{t * 1e3:.1f} ms" for t in delays))


def main():
    if "--batch" in sys.argv:
        fixed_cost_section()
        with tempfile.TemporaryDirectory() as d:
            interrupt_section(d)
        with tempfile.TemporaryDirectory() as d:
            batch_section(d, BUILD / "src/cli/ortax-cli")
        return
    img = bench_picture(SIDE)
    origin, axis = (SIDE // 2, SIDE // 2), (SIDE * 4 // 5, SIDE // 2)
    print(f"## One call, {SIDE} x {SIDE}, {CORES} cores")
    print("| case | engine (C++) | ortax.transform | overhead |")
    print("|---|---|---|---|")
    cases = [
        ("Engine_Rough10", CORES, dict(method="rough", step=10.0), 40),
        ("Engine_Rough10", 1, dict(method="rough", step=10.0), 10),
        ("Engine_Rough1", CORES, dict(method="rough", step=1.0), 10),
        ("Engine_High", CORES, dict(method="high", step=10.0), 3),
    ]
    for name, threads, kwargs, repeat in cases:
        # Best of three rounds each, taken in turns, so that both see the same load.
        e = p = float("inf")
        for _ in range(3):
            e = min(e, engine_seconds(name, threads))
            p = min(p, python_seconds(img, repeat, origin=origin, axis=axis, threads=threads,
                                      **kwargs))
        print(f"| {name}, {threads} threads | {e * 1e3:.2f} ms | {p * 1e3:.2f} ms | "
              f"{(p / e - 1) * 100:+.1f} % |")

    cli = BUILD / "src/cli/ortax-cli"
    fixed_cost_section()
    with tempfile.TemporaryDirectory() as d:
        interrupt_section(d)
        lines_section(d, cli)
        batch_section(d, cli)

        print(f"\n## Batch of transforms, 200 pictures of {SIDE} x {SIDE}, rough step 10, "
              f"{CORES} cores")
        rng = np.random.default_rng(3)
        paths = []
        for k in range(200):
            p = pathlib.Path(d) / f"p{k:03}.bmp"
            ortax.write(p, np.clip(img.astype(int) + rng.integers(-5, 5, img.shape), 0, 255)
                        .astype(np.uint8))
            paths.append(p)
        out = pathlib.Path(d) / "out"
        out.mkdir()
        cli_s = parallel_cli([[cli, "transform", p, out / p.name, "--auto-axis", "--threads", "1"]
                              for p in paths])
        print("| run | time | against ortax-cli |")
        print("|---|---|---|")
        print(f"| {CORES} ortax-cli processes at a time | {cli_s:.2f} s | 1.00 x |")
        t = time.perf_counter()
        table = ortax.batch(paths, transform_file, progress=False)
        pool_s = time.perf_counter() - t
        assert table["error"].isna().all()
        print(f"| ortax.batch, local thread pool | {pool_s:.2f} s | {pool_s / cli_s:.2f} x |")
        try:
            dask_s = dask_batch(paths, transform_file)
        except ImportError:
            return
        print(f"| ortax.batch, dask LocalCluster 4 processes x {CORES // 4} threads | "
              f"{dask_s:.2f} s | {dask_s / cli_s:.2f} x |")


if __name__ == "__main__":
    main()
