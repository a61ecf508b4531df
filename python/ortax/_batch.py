"""Many files at once: a local thread pool, or one task per file on a dask.distributed
cluster."""

from __future__ import annotations

import concurrent.futures
import dataclasses
import inspect
import os
import sys
import threading
import time
from typing import Any, Callable, Optional


def _record(value: Any) -> dict:
    """A record's fields, one level deep: Segment records stay records, and a Line's segments
    appear only when they were asked for."""
    if isinstance(value, dict):
        return dict(value)
    if dataclasses.is_dataclass(value) and not isinstance(value, type):
        row = {f.name: getattr(value, f.name) for f in dataclasses.fields(value)}
        if "segments" in row and row["segments"] is None:
            del row["segments"]
        return row
    return dict(value._asdict())


def _rows(value: Any) -> list:
    """What one file's function returned, as table rows (dicts)."""
    if value is None:
        return []
    if isinstance(value, dict) or (dataclasses.is_dataclass(value)
                                   and not isinstance(value, type)):
        return [_record(value)]
    if isinstance(value, tuple) and hasattr(value, "_asdict"):
        return [_record(value)]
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


def _check_keywords(func: Callable, kwargs: dict) -> None:
    """A keyword func does not take raises TypeError now, before any file runs."""
    try:
        signature = inspect.signature(func)
    except (TypeError, ValueError):  # a builtin without a signature: let it decide
        return
    try:
        signature.bind(None, **kwargs)
    except TypeError as exc:
        name = getattr(func, "__name__", repr(func))
        raise TypeError(f"batch: {name}() {exc}") from None


def _line_columns(kwargs: dict) -> list:
    """The columns of find_lines' rows, whatever was found."""
    from . import LINE_FIELDS

    extra = ["segments"] if kwargs.get("segments") else []
    return [*LINE_FIELDS, "origin", "axis", "mode", "kind", "darker_side", *extra]


def _on_pool(func, paths, kwargs, workers, bar, outcomes) -> None:
    n = workers or os.cpu_count() or 1
    threads: set = set()

    def note_thread() -> None:
        threads.add(threading.get_ident())

    pool = concurrent.futures.ThreadPoolExecutor(max_workers=n, initializer=note_thread)
    futures: dict = {}
    try:
        futures = {pool.submit(_run_one, func, p, kwargs): k for k, p in enumerate(paths)}
        pending = set(futures)
        while pending:
            # Short waits: a Ctrl-C that lands on a worker thread, or interrupt_main(), is seen
            # only when this thread runs Python again.
            done, pending = concurrent.futures.wait(
                pending, timeout=0.02, return_when=concurrent.futures.FIRST_COMPLETED)
            for fut in done:
                outcomes[futures[fut]] = fut.result()
                bar.step(outcomes[futures[fut]]["error"] is not None)
    except BaseException:
        # Ctrl-C (or any other exception here): no new file starts, the running calls are
        # stopped at their next checkpoint, and nothing waits for them.
        for fut in futures:
            fut.cancel()
        from . import _ortax  # type: ignore[attr-defined]

        _ortax.stop_threads(list(threads))
        pool.shutdown(wait=False, cancel_futures=True)
        raise
    pool.shutdown(wait=True)


def _on_cluster(func, paths, kwargs, client, bar, outcomes) -> None:
    from distributed import as_completed

    futures = [client.submit(_run_one, func, p, kwargs, pure=False) for p in paths]
    index = {f.key: k for k, f in enumerate(futures)}
    try:
        for fut in as_completed(futures):
            k = index[fut.key]
            try:
                outcomes[k] = fut.result()
            except Exception as exc:  # the task itself was lost (a worker died)
                outcomes[k] = {"rows": [], "error": _error_text(exc)}
            bar.step(outcomes[k]["error"] is not None)
    except BaseException:
        client.cancel(futures)
        raise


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
    """Runs ``func(path, **kwargs)`` over many files and gathers one table.

    Parameters
    ----------
    paths : str, os.PathLike or iterable of them
        One file or many.
    func : callable, optional
        Called with each path and the keyword arguments; returns a record (a Line, a dict, a
        dataclass or a named tuple), a list of them, or None. Default: ``find_lines`` (one
        thread per call, the files in parallel).
    client : dask.distributed.Client, optional
        Run each file as one task on that cluster; func and its arguments must pickle
        (module-level functions do). Without it, a local thread pool.
    workers : int, optional
        Threads of the local pool; every core by default.
    progress : bool, optional
        A progress bar on stderr; by default when stderr is a terminal.
    frame : bool, optional
        A pandas DataFrame (default when pandas is installed) or a list of dicts.
    **kwargs
        For func. A keyword func does not take raises TypeError before any file runs.

    Returns
    -------
    pandas.DataFrame or list of dict
        One row per record, in the order of paths, with ``file`` first and ``error`` last (None,
        or why that file failed, in a row of its own); a file with no records still gets a row.
        With find_lines the table always has the Line columns (``rank`` an integer column,
        empty where a file found nothing), and ``segments`` (tuples of Segment) only when
        asked for.

    Raises
    ------
    TypeError
        A keyword func does not take.
    KeyboardInterrupt
        Ctrl-C: the files not started are dropped and the running calls stopped.

    Examples
    --------
    >>> import os, tempfile, numpy as np, ortax
    >>> folder = tempfile.mkdtemp()
    >>> img = np.full((40, 50), 220, np.uint8)
    >>> img[20] = 20
    >>> ortax.write(os.path.join(folder, "a.png"), img)
    >>> rows = ortax.batch([os.path.join(folder, n) for n in ("a.png", "none.png")],
    ...                    count=1, frame=False)
    >>> [(os.path.basename(r["file"]), r["rank"], r["error"] is None) for r in rows]
    [('a.png', 1, True), ('none.png', None, False)]
    >>> ortax.batch([], cuont=3)
    Traceback (most recent call last):
    TypeError: batch: find_lines() got an unexpected keyword argument 'cuont'
    """
    columns: list = []
    if func is None:
        from . import find_lines

        func = find_lines
        kwargs.setdefault("threads", 1)
        columns = _line_columns(kwargs)
    _check_keywords(func, kwargs)
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    paths = [os.fspath(p) for p in paths]
    if progress is None:
        progress = sys.stderr.isatty()
    bar = _Bar(len(paths), bool(progress))
    outcomes: list = [None] * len(paths)
    try:
        if client is None:
            _on_pool(func, paths, kwargs, workers, bar, outcomes)
        else:
            _on_cluster(func, paths, kwargs, client, bar, outcomes)
    finally:
        bar.close()

    table = []
    for path, outcome in zip(paths, outcomes):
        rows = outcome["rows"] or [{}]
        for row in rows:
            table.append({"file": path, **row, "error": outcome["error"]})
    names = _columns(table, columns)
    if frame is None:
        try:
            import pandas  # type: ignore[import]  # noqa: F401

            frame = True
        except ImportError:
            frame = False
    if frame:
        import pandas  # type: ignore[import]

        df = pandas.DataFrame(table, columns=names)
        if "rank" in df.columns:
            df["rank"] = df["rank"].astype("Int64")
        return df
    return [{name: row.get(name) for name in names} for row in table]


def _columns(table: list, first: list) -> list:
    """file, the given columns, every other key in first-seen order, and error last."""
    seen = dict.fromkeys(["file", *first])
    for row in table:
        for key in row:
            if key != "error":
                seen.setdefault(key, None)
    return [*seen, "error"]
