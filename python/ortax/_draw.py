"""Drawing found lines: onto an RGB copy of the picture, or onto matplotlib axes."""

from __future__ import annotations

import typing
from typing import Any, List, Tuple

import numpy as np


def _ends(line: Any) -> List[Tuple[float, float, float, float]]:
    segments = getattr(line, "segments", None)
    if segments:
        return [(s.x1, s.y1, s.x2, s.y2) for s in segments]
    return [(line.x1, line.y1, line.x2, line.y2)]


def draw_lines(image: Any, lines: typing.Iterable[Any], color: typing.Sequence[int] = (255, 0, 0),
               width: int = 1, *, levels: Any = None) -> np.ndarray:
    """The picture as an RGB array with the lines drawn on it.

    Parameters
    ----------
    image : path or array_like
        The picture, as every function of the package takes it.
    lines : iterable of Line
        Each is drawn from border to border, or along its segments when it has them.
    color : sequence of 3 int, optional
        RGB of the lines.
    width : int, optional
        Pixels across each line.
    levels : (0, 1) or (0, 255), optional
        For floating-point arrays, as elsewhere.

    Returns
    -------
    numpy.ndarray
        H x W x 3 uint8, a new array.

    Examples
    --------
    >>> import numpy as np, ortax
    >>> img = np.full((40, 50), 220, np.uint8)
    >>> img[20] = 20
    >>> out = ortax.draw_lines(img, ortax.find_lines(img, count=1))
    >>> out.shape, tuple(out[20, 25])
    ((40, 50, 3), (255, 0, 0))
    """
    from . import read
    from ._images import as_levels, is_path

    a = read(image) if is_path(image) else as_levels("draw_lines", image, levels)
    rgb = np.repeat(a[..., None], 3, axis=2) if a.ndim == 2 else a.copy()
    if rgb is a:
        rgb = a.copy()
    rgb = np.ascontiguousarray(rgb)
    h, w = rgb.shape[:2]
    half = (int(width) - 1) // 2
    for line in lines:
        for x1, y1, x2, y2 in _ends(line):
            n = int(max(abs(x2 - x1), abs(y2 - y1)) * 2) + 2
            xs = np.rint(np.linspace(x1, x2, n)).astype(np.int64)
            ys = np.rint(np.linspace(y1, y2, n)).astype(np.int64)
            for dy in range(-half, int(width) - half):
                for dx in range(-half, int(width) - half):
                    px, py = xs + dx, ys + dy
                    keep = (px >= 0) & (px < w) & (py >= 0) & (py < h)
                    rgb[py[keep], px[keep]] = color
    return rgb


def plot_lines(ax: Any, lines: typing.Iterable[Any], image: Any = None, **kwargs: Any) -> list:
    """Draws the lines on matplotlib axes, over the picture when one is given.

    Parameters
    ----------
    ax : matplotlib.axes.Axes
        Where to draw (matplotlib is needed only for this function).
    lines : iterable of Line
        Each is drawn from border to border, or along its segments when it has them.
    image : path or array_like, optional
        Shown first with ``imshow`` (grey for grey pictures), pixel centres on whole numbers.
    **kwargs
        For ``ax.plot`` (default: red, width 1).

    Returns
    -------
    list of matplotlib.lines.Line2D
        One per line or segment drawn.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> import matplotlib.pyplot as plt, numpy as np, ortax
    >>> img = np.full((40, 50), 220, np.uint8)
    >>> img[20] = 20
    >>> fig, ax = plt.subplots()
    >>> len(ortax.plot_lines(ax, ortax.find_lines(img, count=1), image=img))
    1
    >>> plt.close(fig)
    """
    if image is not None:
        from . import read
        from ._images import as_levels, is_path

        a = read(image) if is_path(image) else as_levels("plot_lines", image)
        ax.imshow(a, cmap="gray" if a.ndim == 2 else None, vmin=0, vmax=255,
                  interpolation="nearest")
    style = {"color": "red", "linewidth": 1.0, **kwargs}
    drawn = []
    for line in lines:
        for x1, y1, x2, y2 in _ends(line):
            drawn.extend(ax.plot([x1, x2], [y1, y2], **style))
    return drawn
