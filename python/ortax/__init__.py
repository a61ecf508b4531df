"""Ortax from Python: the line transform, its jobs and the line finder on numpy arrays.

An image is the path of a picture file or an array: H x W, H x W x 1, H x W x 3 (RGB) or
H x W x 4 (RGBA, laid over white) of uint8, uint16 (scaled by 255 / 65535), other integers
holding 0 .. 255, bool (True is the feature: black, the dark of a line) or floating point with
``levels=(0, 1)`` or ``(0, 255)`` (by default (0, 1) when every value lies in 0 .. 1, else
(0, 255), as scikit-image's ``img_as_float`` images do). Anything ``numpy.asarray`` takes will
do: lists, memoryviews, dask arrays (computed). Colour becomes grey as (R + G + B) / 3.

Coordinates are pixels, (0, 0) the top-left pixel, x to the right and y downward; points are
(x, y) and ranges (left, top, right, bottom) with right and bottom exclusive.

A setting of the right kind that is refused raises ValueError, one of the wrong kind (a text
for a number) TypeError, each naming the keyword and the value given; an unreadable file raises
OSError with the reader's reason. The long calls release the GIL, and Ctrl-C
(KeyboardInterrupt) stops a running transform, line search or batch at once.
"""

from __future__ import annotations

import dataclasses
from typing import Any, NamedTuple, Optional, Sequence, Tuple

import numpy as np

from . import _ortax
from ._draw import draw_lines, plot_lines
from ._images import as_levels as _as_levels
from ._images import is_path as _is_path
from ._lines import Axes, Line, Segment

__version__: str = _ortax.__version__

__all__ = [
    "__version__",
    "read",
    "write",
    "transform",
    "transform_axes",
    "find_lines",
    "lines_to_array",
    "draw_lines",
    "plot_lines",
    "Line",
    "Segment",
    "Axes",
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

# The settings' Python names and defaults, from their rows (src/frontend/setting_table.cpp),
# which read them from the engine's structs.
_D = _ortax.defaults()
_T = _D["transform"]
_F = _D["finder"]

#: The numeric fields of a Line, in the CSV's order.
LINE_FIELDS: Tuple[str, ...] = tuple(
    f.name for f in dataclasses.fields(Line)
    if f.name not in ("origin", "axis", "mode", "kind", "darker_side", "segments"))
#: The header line of ``ortax-cli lines --format csv`` (without segments).
LINES_CSV_HEADER: str = _ortax.LINES_CSV_HEADER


def read(path) -> np.ndarray:
    """Reads a picture file, as ortax-cli reads it.

    Parameters
    ----------
    path : str or os.PathLike
        BMP, PNG, JPEG, TIFF, GIF, WebP or PBM/PGM/PPM. 16-bit channels are rounded to 8 bits,
        transparent pixels laid over white.

    Returns
    -------
    numpy.ndarray
        H x W uint8 for a grey picture (a colour table of greys), H x W x 3 (RGB) for any other.

    Raises
    ------
    OSError
        The file cannot be read; the message says why.

    Examples
    --------
    >>> import os, tempfile, numpy as np, ortax
    >>> path = os.path.join(tempfile.mkdtemp(), "grey.png")
    >>> ortax.write(path, np.full((4, 6), 128, np.uint8))
    >>> ortax.read(path).shape
    (4, 6)
    """
    return _ortax.read(path)


def write(path, image, *, levels=None) -> None:
    """Writes an image in the format its file name asks for.

    Parameters
    ----------
    path : str or os.PathLike
        Ending in .bmp (the bytes ortax-cli writes: 8 bits with a grey table, or 24 bits),
        .png or .tif / .tiff (8-bit grey or RGB). The file is replaced only once it is written
        whole.
    image : path or array_like
        As every function of the package takes it.
    levels : (0, 1) or (0, 255), optional
        For floating-point arrays.

    Raises
    ------
    OSError
        Another extension, or the file cannot be written.

    Examples
    --------
    >>> import os, tempfile, numpy as np, ortax
    >>> folder = tempfile.mkdtemp()
    >>> ortax.write(os.path.join(folder, "a.tiff"), np.zeros((4, 6, 3), np.uint8))
    >>> ortax.write(os.path.join(folder, "a.jpg"), np.zeros((4, 6), np.uint8))
    Traceback (most recent call last):
    OSError: cannot write '...a.jpg': the name must end in BMP (.bmp), PNG (.png) or TIFF (.tif, .tiff)
    """
    _ortax.write(path, _as_levels("write", image, levels))


def transform(
    image,
    origin: Optional[Sequence[int]] = None,
    axis: Optional[Sequence[int]] = None,
    mode: str = _T["mode"],
    method: str = _T["method"],
    step: float = _T["step"],
    line_width: float = _T["line_width"],
    threads: int = _D["threads"],
    raw: bool = False,
    *,
    levels=None,
) -> np.ndarray:
    """The line transform: one pixel per straight line of the picture.

    Pixel (column, row) of the result stands for one line: the column its angle to the frame's
    X axis, the row its offset from the origin (``transform_axes`` gives both for every column
    and row). It is bright where the picture is dark along that line.

    Parameters
    ----------
    image : path or array_like
        The picture (see the package's help for the arrays taken).
    origin, axis : (x, y) in whole pixels, optional
        The frame: its origin and a point on its X axis. Both or neither; neither puts the
        origin at the centre and the axis point at 0.8 of the width on the same row.
    mode : {'distance', 'intercept'}
        A row is the line's distance from the origin, or where it crosses the frame's Y axis.
    method : {'rough', 'high'}
        Walks along each line, or the high-precision weighted means.
    step : float
        Pixels between samples (rough); sets the grid (high). At least 0.
    line_width : float
        Full width at half maximum of a line (high), pixels. At least 0.
    threads : int
        0 for every core.
    raw : bool
        The float64 values before they become grey levels (the rough method's maximum level
        less the mean along the line; the high-precision weighted means before the stretch).
    levels : (0, 1) or (0, 255), optional
        For floating-point arrays.

    Returns
    -------
    numpy.ndarray
        H x W uint8, exactly the pixels ``ortax-cli transform`` writes; float64 with raw=True.

    Raises
    ------
    ValueError
        A setting is refused, or the engine refuses the frame (e.g. origin on the axis point).
    TypeError
        A setting or the image is of the wrong kind.

    Examples
    --------
    >>> import numpy as np, ortax
    >>> img = np.full((60, 80), 230, np.uint8)
    >>> img[40] = 10                                  # a dark row, 10 px below the centre
    >>> result = ortax.transform(img)
    >>> row, column = np.unravel_index(result.argmax(), result.shape)
    >>> a = ortax.transform_axes(img)
    >>> float(a.angle_deg[column]), float(a.offset_px[row])
    (0.0, -10.0)
    """
    settings = dict(mode=mode, method=method, step=step, line_width=line_width)
    out, _, _ = _ortax.transform(_as_levels("transform", image, levels), origin, axis, settings,
                                 threads, raw)
    return out


def _size(shape_or_image) -> Tuple[int, int]:
    """(width, height) of an image, a path's picture, or a shape (H, W, ...)."""
    if isinstance(shape_or_image, tuple) and all(isinstance(n, (int, np.integer))
                                                 for n in shape_or_image):
        h, w = shape_or_image[:2]
    elif _is_path(shape_or_image):
        h, w = read(shape_or_image).shape[:2]
    else:
        h, w = np.shape(shape_or_image)[:2]
    return int(w), int(h)


def transform_axes(image, origin: Optional[Sequence[int]] = None,
                   axis: Optional[Sequence[int]] = None) -> Axes:
    """The angle of every column and the offset of every row of a result image.

    Parameters
    ----------
    image : path, array_like or tuple
        The picture, its result image, or a shape (H, W).
    origin, axis : (x, y), optional
        The frame, as given to ``transform``; neither for the automatic one.

    Returns
    -------
    Axes
        ``angle_deg[column] = (column - W // 2) * 180 / W`` degrees (counter-clockwise on
        screen from the X axis), ``offset_px[row] = origin_y - row`` pixels (the distance
        above the origin, or the Y intercept in the intercept mode), and the frame.

    Examples
    --------
    >>> import ortax
    >>> a = ortax.transform_axes((100, 120))
    >>> a.angle_deg[[0, 60, 119]].tolist(), a.offset_px[[0, 50, 99]].tolist(), a.origin
    ([-90.0, 0.0, 88.5], [50.0, 0.0, -49.0], (60, 50))
    """
    w, h = _size(image)
    if (origin is None) != (axis is None):
        raise ValueError("transform_axes: give origin and axis together, or neither")
    if origin is None:
        origin, axis = _ortax.auto_axis(w, h)
    ox, oy = (int(v) for v in origin)
    angles = (np.arange(w) - w // 2) * 180.0 / w
    offsets = (oy - np.arange(h)).astype(np.float64)
    return Axes(angles, offsets, (ox, oy), tuple(int(v) for v in axis))


def find_lines(
    image,
    origin: Optional[Sequence[int]] = None,
    axis: Optional[Sequence[int]] = None,
    mode: str = _T["mode"],
    method: str = _T["method"],
    step: float = _T["step"],
    line_width: float = _T["line_width"],
    count: int = _F["count"],
    light: bool = _F["light"],
    segments: bool = _F["segments"],
    angle_step: Optional[float] = _F["angle_step"],
    min_angle: Optional[float] = _F["min_angle"],
    min_offset: Optional[float] = _F["min_offset"],
    threshold: Optional[float] = _F["threshold"],
    min_length: float = _F["min_length"],
    max_gap: float = _F["max_gap"],
    threads: int = _D["threads"],
    *,
    find=_F["find"],
    levels=None,
) -> list:
    """The straight lines of a picture, strongest first: what ``ortax-cli lines`` finds.

    Parameters
    ----------
    image : path or array_like
        The picture.
    origin, axis, mode, method, step, line_width, threads
        As for ``transform``.
    count : int
        At most this many lines (at least 1).
    light : bool
        Light lines on a dark ground.
    segments : bool
        Also the dark stretches along each line.
    angle_step : float, optional
        Degrees between the search's columns, above 0 and at most 10; None: 180 / W.
    min_angle : float, optional
        Degrees two lines must differ by at least; None: two columns' worth.
    min_offset : float, optional
        Pixels two lines must differ by at least; None: twice the line width.
    threshold : float, optional
        Least prominence in grey levels; None: from the picture's noise.
    min_length, max_gap : float
        With segments: the shortest segment kept and the longest gap bridged, pixels.
    find : str or sequence of str
        What to find: 'dark' lines (the default), 'light' lines, 'edges' (straight boundaries
        between a darker and a lighter side); several as a sequence or a comma list
        ('dark,edges'), each once. ``light=True`` is the older way to say 'light'.
    levels : (0, 1) or (0, 255), optional
        For floating-point arrays.

    Returns
    -------
    list of Line
        With the frame they were measured in (``Line.origin``, ``Line.axis``, ``Line.mode``),
        and what each is (``Line.kind``, ``Line.darker_side``).

    Raises
    ------
    ValueError, TypeError
        As for ``transform``.

    Examples
    --------
    >>> import numpy as np, ortax
    >>> img = np.full((100, 120), 230, np.uint8)
    >>> img[60] = 10                                  # a dark row 10 px below the centre
    >>> (line,) = ortax.find_lines(img, count=1)
    >>> line.rank, line.angle_deg, line.offset_px, line.origin
    (1, 0.0, -10.0, (60, 50))
    >>> ortax.find_lines(img, count=0)
    Traceback (most recent call last):
    ValueError: find_lines: count wants a whole number of at least 1, not 0
    """
    settings = dict(mode=mode, method=method, step=step, line_width=line_width, count=count,
                    light=light, segments=segments, angle_step=angle_step, min_angle=min_angle,
                    min_offset=min_offset, threshold=threshold, min_length=min_length,
                    max_gap=max_gap, find=find)
    found, o, a = _ortax.find_lines(_as_levels("find_lines", image, levels), origin, axis,
                                    settings, threads)
    lines = []
    for d in found:
        segs = d.pop("segments", None)
        if segs is not None:
            segs = tuple(Segment(*s) for s in segs)
        lines.append(Line(**d, origin=o, axis=a, mode=mode, segments=segs))
    return lines


def lines_to_array(lines) -> np.ndarray:
    """Line records (or dicts with their fields) as a structured array, one row per line.

    Parameters
    ----------
    lines : sequence of Line or dict

    Returns
    -------
    numpy.ndarray
        Fields ``LINE_FIELDS``: rank an int32, every other a float64; no segments or frame.

    Examples
    --------
    >>> import numpy as np, ortax
    >>> img = np.full((100, 120), 230, np.uint8)
    >>> img[60] = 10
    >>> ortax.lines_to_array(ortax.find_lines(img, count=1))["offset_px"].tolist()
    [-10.0]
    """
    dtype = np.dtype([(n, np.int32 if n == "rank" else np.float64) for n in LINE_FIELDS])
    out = np.empty(len(lines), dtype=dtype)
    for k, line in enumerate(lines):
        get = line.get if isinstance(line, dict) else lambda n, _l=line: getattr(_l, n)
        out[k] = tuple(get(n) for n in LINE_FIELDS)
    return out


class Profiles(NamedTuple):
    """The projection profiles of a range: one value per column and per row.

    Attributes
    ----------
    x : numpy.ndarray
        W int32 values, 0 outside the range.
    y : numpy.ndarray
        H int32 values, 0 outside the range.
    """

    x: np.ndarray
    y: np.ndarray


def profiles(result, range: Optional[Sequence[int]] = None,
             method: str = _D["profile_method"], *, levels=None) -> Profiles:
    """Column and row profiles of a result image inside a range.

    Parameters
    ----------
    result : path or array_like
        A result image (any image will do).
    range : (left, top, right, bottom), optional
        Inside the image, at least 4 x 4; None for the whole image.
    method : {'sum', 'min', 'max'}
        The sum, smallest or largest R + G + B of each column and row.
    levels : (0, 1) or (0, 255), optional
        For floating-point arrays.

    Returns
    -------
    Profiles

    Examples
    --------
    >>> import numpy as np, ortax
    >>> p = ortax.profiles(np.eye(6, dtype=np.uint8) * 100, method="sum")
    >>> p.x.tolist()
    [300, 300, 300, 300, 300, 300]
    """
    x, y = _ortax.profiles(_as_levels("profiles", result, levels), range, method)
    return Profiles(x, y)


class Extreme(NamedTuple):
    """The extreme point of a result image and the line it stands for.

    Attributes
    ----------
    x, y : int
        The point.
    angle : float
        Degrees of its line (its column).
    distance : float
        Pixels of its line's offset (its row).
    line : tuple of int or None
        (x1, y1, x2, y2) where the line crosses the picture.
    value : int
        Its grey level.
    origin, axis : tuple of int
        The frame it was read in.
    """

    x: int
    y: int
    angle: Optional[float] = None
    distance: Optional[float] = None
    line: Optional[Tuple[int, int, int, int]] = None
    value: Optional[int] = None
    origin: Optional[Tuple[int, int]] = None
    axis: Optional[Tuple[int, int]] = None


def extreme(
    result,
    range: Optional[Sequence[int]] = None,
    method: str = _D["profile_method"],
    origin: Optional[Sequence[int]] = None,
    axis: Optional[Sequence[int]] = None,
    mode: str = _T["mode"],
    *,
    levels=None,
) -> Extreme:
    """The brightest, darkest or centroid point of a result image, as ``ortax-cli extreme``.

    Pixels whose line meets no pixel of the picture carry no measurement and are passed over.

    Parameters
    ----------
    result : path or array_like
        A result image of ``transform``.
    range : (left, top, right, bottom), optional
        Where to look; None for the whole image.
    method : {'max', 'min', 'sum'}
        The maximum, the minimum, or the brightness-weighted centroid.
    origin, axis : (x, y), optional
        The frame the result was made in; neither for the automatic one (``transform``'s
        default).
    mode : {'distance', 'intercept'}
        As the result was made.
    levels : (0, 1) or (0, 255), optional
        For floating-point arrays.

    Returns
    -------
    Extreme

    Raises
    ------
    ValueError
        A setting is refused, or every pixel of the range stands for a line that misses the
        picture.

    Examples
    --------
    >>> import numpy as np, ortax
    >>> img = np.full((60, 80), 230, np.uint8)
    >>> img[40] = 10
    >>> e = ortax.extreme(ortax.transform(img))
    >>> (e.x, e.y, e.angle, e.distance)
    (40, 40, 0.0, -10.0)
    """
    d = _ortax.extreme(_as_levels("extreme", result, levels), range, method, origin, axis, mode)
    return Extreme(**d)


def invert(result, range: Optional[Sequence[int]] = None, *, levels=None) -> np.ndarray:
    """Posi-nega inversion of a result image inside a range.

    Parameters
    ----------
    result : path or array_like
    range : (left, top, right, bottom), optional
        None for the whole image.
    levels : (0, 1) or (0, 255), optional
        For floating-point arrays.

    Returns
    -------
    numpy.ndarray
        A new uint8 array of the same shape.

    Examples
    --------
    >>> import numpy as np, ortax
    >>> ortax.invert(np.zeros((4, 4), np.uint8))[0].tolist()
    [255, 255, 255, 255]
    """
    return _ortax.invert(_as_levels("invert", result, levels), range)


def power(result, n: float = _D["n"], range: Optional[Sequence[int]] = None, *,
          levels=None) -> np.ndarray:
    """Stretches a result image inside a range to the full grey range, then raises it to n.

    Parameters
    ----------
    result : path or array_like
    n : float
        The power.
    range : (left, top, right, bottom), optional
        None for the whole image.
    levels : (0, 1) or (0, 255), optional
        For floating-point arrays.

    Returns
    -------
    numpy.ndarray
        A new uint8 array of the same shape.

    Examples
    --------
    >>> import numpy as np, ortax
    >>> ortax.power(np.array([[0, 50, 100, 200]] * 4, np.uint8), n=2.0)[0].tolist()
    [0, 15, 63, 255]
    """
    return _ortax.power(_as_levels("power", result, levels), n, range)


from ._batch import batch  # noqa: E402  (it calls find_lines)
