"""What calling through Python costs: the module against the engine alone (best times).

1. One transform of 512 x 512 through ortax.transform against the same transform timed by
   bench_transform (Google Benchmark, C++), on the same picture, in one run.
2. A batch over 200 pictures of 512 x 512 against ortax-cli run on the same files, one process
   per core at a time.

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/bench_python.py [BUILD]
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

BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/release")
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


def transform_file(path):
    return {"max": int(ortax.transform(path, threads=1).max())}


def main():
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

    print(f"\n## Batch, 200 pictures of {SIDE} x {SIDE}, rough step 10, {CORES} cores")
    with tempfile.TemporaryDirectory() as d:
        rng = np.random.default_rng(3)
        paths = []
        for k in range(200):
            p = pathlib.Path(d) / f"p{k:03}.bmp"
            ortax.write(p, np.clip(img.astype(int) + rng.integers(-5, 5, img.shape), 0, 255)
                        .astype(np.uint8))
            paths.append(p)
        cli = BUILD / "src/cli/ortax-cli"
        out = pathlib.Path(d) / "out"
        out.mkdir()
        t = time.perf_counter()
        procs = []
        for p in paths:
            if len(procs) >= CORES:
                procs.pop(0).wait()
            procs.append(subprocess.Popen(
                [cli, "transform", p, out / p.name, "--auto-axis", "--threads", "1"]))
        for q in procs:
            q.wait()
        cli_s = time.perf_counter() - t
        print("| run | time | against ortax-cli |")
        print("|---|---|---|")
        print(f"| {CORES} ortax-cli processes at a time | {cli_s:.2f} s | 1.00 x |")
        t = time.perf_counter()
        table = ortax.batch(paths, transform_file, progress=False)
        pool_s = time.perf_counter() - t
        assert table["error"].isna().all()
        print(f"| ortax.batch, local thread pool | {pool_s:.2f} s | {pool_s / cli_s:.2f} x |")
        try:
            import distributed
        except ImportError:
            return
        with distributed.LocalCluster(n_workers=4, threads_per_worker=CORES // 4,
                                      processes=True, host="127.0.0.1",
                                      dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            client.submit(sum, [1]).result()
            t = time.perf_counter()
            table = ortax.batch(paths, transform_file, client=client, progress=False)
            dask_s = time.perf_counter() - t
            assert table["error"].isna().all()
        print(f"| ortax.batch, dask LocalCluster 4 processes x {CORES // 4} threads | "
              f"{dask_s:.2f} s | {dask_s / cli_s:.2f} x |")


if __name__ == "__main__":
    main()
