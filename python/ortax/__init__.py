"""Ortax from Python: the line transform, its jobs and the line finder on numpy arrays.

Images are numpy arrays of grey levels, H x W (grey) or H x W x 3 (RGB), uint8 or floating
point in 0 .. 255, or the path of a picture file. Coordinates are pixels, (0, 0) the top-left
pixel, x to the right and y downward; points are (x, y) and ranges (left, top, right, bottom)
with right and bottom exclusive.

Settings are checked as ``ortax-cli`` checks its options: a bad one raises ValueError (or
TypeError for a value of the wrong kind) with the message ortax-cli prints; an unreadable file
raises OSError with the reader's reason. The long calls release the GIL, and Ctrl-C
(KeyboardInterrupt) stops a running transform or line search at its next checkpoint.
"""

from __future__ import annotations

import dataclasses
from typing import Any, NamedTuple, Optional, Sequence

import numpy as np

from . import _ortax

__all__ = [
    "read",
    "write",
    "transform",
    "find_lines",
    "lines_to_array",
    "Line",
    "Segment",
    "Profiles",
    "Extreme",
    "profiles",
    "extreme",
    "invert",
    "power",
    "batch",
    "LINE_FIELDS",
    "LINES_CSV_HEADER",
]


def read(path) -> np.ndarray:
    """Reads a picture file: H x W uint8 for a grey picture, H x W x 3 (RGB) for any other.

    >>> img = ortax.read("samples/lines.bmp")
    """
    return _ortax.read(path)


def write(path, image) -> None:
    """Writes an image as a BMP file: 8 bits with a grey table for H x W, 24 bits for
    H x W x 3. The file is replaced only once it is written whole."""
    _ortax.write(path, image)


def transform(
    image,
    origin: Optional[Sequence[int]] = None,
    axis: Optional[Sequence[int]] = None,
    mode: str = "distance",
    method: str = "rough",
    step: float = 10.0,
    line_width: float = 2.5,
    threads: int = 0,
    raw: bool = False,
) -> np.ndarray:
    """The line transform of an image: pixel (i, j) of the result stands for one straight line
    (column i its angle to the X axis, row j its offset from the origin), bright where the
    picture is dark along that line.

    origin, axis: the origin point and the axis point (x, y) that set the X axis; give both or
    neither (neither: the origin at the centre, the axis point at 0.8 of the width).
    mode: 'distance' or 'intercept'; method: 'rough' or 'high'; step and line_width in pixels;
    threads: 0 for every core.

    Returns the H x W uint8 grey levels exactly as ``ortax-cli transform`` writes them, or with
    raw=True the float64 values before they become grey levels (the rough method's maximum
    level less the mean met along the line; the high-precision method's weighted means before
    the stretch).
    """
    return _ortax.transform(image, origin, axis, mode, method, step, line_width, threads, raw)


@dataclasses.dataclass(frozen=True)
class Segment:
    """A stretch of a line where the picture is dark along it; end points in image pixels."""

    x1: float
    y1: float
    x2: float
    y2: float
    length: float


@dataclasses.dataclass(frozen=True)
class Line:
    """One line found: the fields of ``ortax-cli lines --format csv``.

    angle_deg counter-clockwise from the X axis, offset_px the distance from the origin
    (positive above it; the Y intercept in the intercept mode), column and row its spot in the
    result image, strength in grey levels above the background, the two standard
    uncertainties, and (x1, y1)-(x2, y2) where it crosses the picture's border.
    """

    rank: int
    angle_deg: float
    offset_px: float
    column: float
    row: float
    strength: float
    angle_sd: float
    offset_sd: float
    x1: float
    y1: float
    x2: float
    y2: float
    segments: Optional[tuple] = None


#: The numeric fields of a Line, in the CSV's order.
LINE_FIELDS = tuple(f.name for f in dataclasses.fields(Line) if f.name != "segments")
#: The header line of ``ortax-cli lines --format csv`` (without segments).
LINES_CSV_HEADER: str = _ortax.LINES_CSV_HEADER


def find_lines(
    image,
    origin: Optional[Sequence[int]] = None,
    axis: Optional[Sequence[int]] = None,
    mode: str = "distance",
    method: str = "rough",
    step: float = 10.0,
    line_width: float = 2.5,
    count: int = 20,
    light: bool = False,
    segments: bool = False,
    angle_step: Optional[float] = None,
    min_angle: Optional[float] = None,
    min_offset: Optional[float] = None,
    threshold: Optional[float] = None,
    min_length: Optional[float] = None,
    max_gap: Optional[float] = None,
    threads: int = 0,
) -> list:
    """The straight lines of a picture, strongest first, as a list of Line records: what
    ``ortax-cli lines`` finds with the same settings (each argument is its option).

    The points, mode, method, step and line_width are those of transform(). count: at most
    this many lines; light: light lines on a dark ground; segments: also the dark stretches
    along each line, with min_length (default 20) and max_gap (default 5) in pixels, which go
    only with segments. angle_step (degrees, above 0 and at most 10), min_angle (degrees),
    min_offset (pixels) and threshold (grey levels) tune the search; None lets the finder
    choose.
    """
    found = _ortax.find_lines(
        image, origin, axis, mode, method, step, line_width, count, angle_step, min_angle,
        min_offset, threshold, light, segments, min_length, max_gap, threads,
    )
    lines = []
    for d in found:
        segs = d.pop("segments")
        if segs is not None:
            segs = tuple(Segment(*s) for s in segs)
        lines.append(Line(segments=segs, **d))
    return lines


def lines_to_array(lines) -> np.ndarray:
    """Line records (or dicts with their fields) as a structured array, one row per line,
    rank an int32 and every other field a float64; segments are left out."""
    dtype = np.dtype([(n, np.int32 if n == "rank" else np.float64) for n in LINE_FIELDS])
    out = np.empty(len(lines), dtype=dtype)
    for k, line in enumerate(lines):
        get = line.get if isinstance(line, dict) else lambda n, _l=line: getattr(_l, n)
        out[k] = tuple(get(n) for n in LINE_FIELDS)
    return out


class Profiles(NamedTuple):
    """The projection profiles: one value per column (x, W entries) and per row (y, H
    entries), 0 outside the range."""

    x: np.ndarray
    y: np.ndarray


def profiles(result, range: Optional[Sequence[int]] = None, method: str = "max") -> Profiles:
    """Column and row profiles of a result image inside range (the whole image when None):
    method 'sum' (R + G + B summed), 'min' or 'max' (the smallest or largest R + G + B)."""
    x, y = _ortax.profiles(result, range, method)
    return Profiles(x, y)


class Extreme(NamedTuple):
    """The extreme point (x, y) of a result image, and with an origin the line it names: angle
    in degrees, distance in pixels, line (x1, y1, x2, y2) across the picture or None, value."""

    x: int
    y: int
    angle: Optional[float] = None
    distance: Optional[float] = None
    line: Optional[tuple] = None
    value: Optional[int] = None


def extreme(
    result,
    range: Optional[Sequence[int]] = None,
    method: str = "max",
    origin: Optional[Sequence[int]] = None,
    axis: Optional[Sequence[int]] = None,
    mode: str = "distance",
) -> Extreme:
    """The maximum ('max'), minimum ('min') or brightness-weighted centroid ('sum') of a result
    image inside range, as ``ortax-cli extreme`` finds it; with the transform's origin (and
    axis point and mode) also the line that point stands for."""
    return Extreme(**_ortax.extreme(result, range, method, origin, axis, mode))


def invert(result, range: Optional[Sequence[int]] = None) -> np.ndarray:
    """Posi-nega inversion of a result image inside range; a new array of the same shape."""
    return _ortax.invert(result, range)


def power(result, n: float = 1.5, range: Optional[Sequence[int]] = None) -> np.ndarray:
    """Stretches a result image inside range to the full grey range, then raises it to the
    n-th power; a new array of the same shape."""
    return _ortax.power(result, n, range)


from ._batch import batch  # noqa: E402  (it calls find_lines)
