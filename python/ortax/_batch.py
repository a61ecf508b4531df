"""Many files at once: a local thread pool, or one task per file on a dask.distributed
cluster."""

from __future__ import annotations

import concurrent.futures
import dataclasses
import os
import sys
import time
from typing import Any, Callable, Optional


def _rows(value: Any) -> list:
    """What one file's function returned, as table rows (dicts)."""
    if value is None:
        return []
    if isinstance(value, dict):
        return [dict(value)]
    if dataclasses.is_dataclass(value) and not isinstance(value, type):
        return [dataclasses.asdict(value)]
    if isinstance(value, tuple) and hasattr(value, "_asdict"):
        return [dict(value._asdict())]
    if isinstance(value, (list, tuple)):
        rows = []
        for item in value:
            rows.extend(_rows(item))
        return rows
    return [{"value": value}]


def _error_text(exc: BaseException) -> str:
    return f"{type(exc).__name__}: {exc}"


def _run_one(func: Callable, path, kwargs: dict) -> dict:
    """One file, never raising: its rows, or the reason it failed. Runs on the workers."""
    try:
        return {"rows": _rows(func(path, **kwargs)), "error": None}
    except Exception as exc:  # a failing file is a row of the table, not a lost batch
        return {"rows": [], "error": _error_text(exc)}


class _Bar:
    """A one-line progress bar on stderr, redrawn when the count changes."""

    def __init__(self, total: int, shown: bool):
        self.total, self.done, self.failed = total, 0, 0
        self.shown = shown and total > 0
        self.start = time.monotonic()
        self._draw()

    def step(self, failed: bool) -> None:
        self.done += 1
        self.failed += failed
        self._draw()

    def _draw(self) -> None:
        if not self.shown:
            return
        width = 30
        filled = width * self.done // self.total
        bar = "#" * filled + "." * (width - filled)
        note = f", {self.failed} failed" if self.failed else ""
        sys.stderr.write(
            f"\rbatch [{bar}] {self.done}/{self.total}{note} "
            f"{time.monotonic() - self.start:.1f}s"
        )
        sys.stderr.flush()

    def close(self) -> None:
        if self.shown:
            sys.stderr.write("\n")
            sys.stderr.flush()


def batch(
    paths,
    func: Optional[Callable] = None,
    *,
    client=None,
    workers: Optional[int] = None,
    progress: Optional[bool] = None,
    frame: Optional[bool] = None,
    **kwargs,
):
    """Runs func(path, **kwargs) over many files and gathers one table.

    func defaults to ortax.find_lines (each call on one thread, files in parallel). Without a
    client the files run on a local thread pool of ``workers`` threads (every core by
    default); with a dask.distributed Client each file is one task on that cluster, so func
    and its arguments must pickle (module-level functions do).

    Each row is one record the function returned (a Line, a dict, a dataclass or named tuple;
    a list gives one row per item), with the column ``file`` first and ``error`` last: None,
    or why that file failed, in a row of its own; a file with no records still gets one row.
    Rows keep the order of paths. The table is a pandas DataFrame when pandas is installed
    (frame=None) or asked for (frame=True), else a list of dicts. progress=None shows a bar on
    stderr when it is a terminal.
    """
    if func is None:
        from . import find_lines as func  # noqa: N813

        kwargs.setdefault("threads", 1)
    paths = [os.fspath(p) for p in paths]
    if progress is None:
        progress = sys.stderr.isatty()
    bar = _Bar(len(paths), bool(progress))
    outcomes: list = [None] * len(paths)
    try:
        if client is None:
            n = workers or os.cpu_count() or 1
            with concurrent.futures.ThreadPoolExecutor(max_workers=n) as pool:
                futures = {pool.submit(_run_one, func, p, kwargs): k for k, p in enumerate(paths)}
                for fut in concurrent.futures.as_completed(futures):
                    outcomes[futures[fut]] = fut.result()
                    bar.step(outcomes[futures[fut]]["error"] is not None)
        else:
            from distributed import as_completed

            futures = [client.submit(_run_one, func, p, kwargs, pure=False) for p in paths]
            index = {f.key: k for k, f in enumerate(futures)}
            for fut in as_completed(futures):
                k = index[fut.key]
                try:
                    outcomes[k] = fut.result()
                except Exception as exc:  # the task itself was lost (a worker died)
                    outcomes[k] = {"rows": [], "error": _error_text(exc)}
                bar.step(outcomes[k]["error"] is not None)
    finally:
        bar.close()

    table = []
    for path, outcome in zip(paths, outcomes):
        rows = outcome["rows"] or [{}]
        for row in rows:
            table.append({"file": path, **row, "error": outcome["error"]})
    if frame is None:
        try:
            import pandas  # noqa: F401

            frame = True
        except ImportError:
            frame = False
    if frame:
        import pandas

        return pandas.DataFrame(table, columns=_columns(table))
    return table


def _columns(table: list) -> list:
    """Every key in first-seen order, file first and error last."""
    seen = {"file": None}
    for row in table:
        for key in row:
            if key != "error":
                seen.setdefault(key, None)
    return [*seen, "error"]
