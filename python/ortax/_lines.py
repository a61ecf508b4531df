"""Line records and the frame they are measured in, and their conversions to the (theta, rho)
of scikit-image's and OpenCV's Hough transforms."""

from __future__ import annotations

import dataclasses
import math
import typing
from typing import Literal, Optional, Tuple

import numpy as np




@dataclasses.dataclass(frozen=True)
class Segment:
    """A stretch of a line where the picture is dark along it.

    Attributes
    ----------
    x1, y1, x2, y2 : float
        Its end points in image pixels.
    length : float
        Its length in pixels.
    """

    x1: float
    y1: float
    x2: float
    y2: float
    length: float


@dataclasses.dataclass(frozen=True)
class Line:
    """One line found: the fields of ``ortax-cli lines --format csv`` and its frame.

    Attributes
    ----------
    rank : int
        1 for the strongest line.
    angle_deg : float
        Degrees counter-clockwise (as seen on screen) from the frame's X axis, the direction
        from ``origin`` to ``axis``; -90 to 90.
    offset_px : float
        In the distance mode the signed distance of the line from the origin, positive above
        it (on the left of the X axis); in the intercept mode where it crosses the frame's
        Y axis.
    column, row : float
        Its spot in the result image of ``transform`` (see ``transform_axes``).
    strength : float
        Grey levels of mean darkness along the line above the background.
    angle_sd, offset_sd : float
        Standard uncertainties of the angle (degrees) and the offset (pixels).
    x1, y1, x2, y2 : float
        Where it crosses the picture's border.
    origin, axis : tuple of int
        The frame's origin and axis point (x, y) it was measured in.
    mode : {'distance', 'intercept'}
        How ``offset_px`` reads.
    kind : {'dark', 'light', 'edge'}
        A thin dark line, a thin light line, or an edge (a straight boundary between a darker
        and a lighter side).
    darker_side : {'+', '-', 'mixed'} or None
        For an edge, which side is darker: '+' the side of larger offset, '-' the other,
        'mixed' when it changes along the edge; None for lines.
    segments : tuple of Segment or None
        The dark stretches along it, when they were asked for.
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
    origin: Tuple[int, int] = (0, 0)
    axis: Tuple[int, int] = (1, 0)
    mode: Literal["distance", "intercept"] = "distance"
    kind: Literal["dark", "light", "edge"] = "dark"
    darker_side: Optional[Literal["+", "-", "mixed"]] = None
    segments: Optional[Tuple[Segment, ...]] = None

    def normal_form(self) -> Tuple[float, float, float]:
        """The line as ``x * nx + y * ny = c`` in image pixels.

        Returns
        -------
        (nx, ny, c) : tuple of float
            A unit normal and the distance of the line from pixel (0, 0) along it; x to the
            right, y downward, (0, 0) the centre of the top-left pixel.
        """
        ox, oy = self.origin
        ax, ay = self.axis
        phi = math.atan2(ay - oy, ax - ox) - math.radians(self.angle_deg)
        nx, ny = -math.sin(phi), math.cos(phi)
        # Along the normal the line lies -offset from the origin; the intercept is measured
        # along the frame's Y axis, cos(angle) times farther than the line.
        along = -self.offset_px
        if self.mode == "intercept":
            along *= math.cos(math.radians(self.angle_deg))
        return nx, ny, nx * ox + ny * oy + along

    def to_skimage(self) -> Tuple[float, float]:
        """(theta, rho) as ``skimage.transform.hough_line`` and ``hough_line_peaks`` give them.

        Returns
        -------
        theta : float
            Radians in [-pi/2, pi/2).
        rho : float
            Pixels, so that ``x * cos(theta) + y * sin(theta) = rho`` (x the column, y the row).

        Examples
        --------
        >>> import math, numpy as np, ortax
        >>> img = np.full((100, 120), 230, np.uint8)
        >>> img[60] = 10                                   # a dark row
        >>> theta, rho = ortax.find_lines(img, count=1)[0].to_skimage()
        >>> round(math.degrees(theta)), round(rho)
        (-90, -60)
        """
        theta, rho = _hesse(*self.normal_form())
        if theta >= math.pi / 2:
            theta, rho = theta - math.pi, -rho
        return theta, rho

    def to_opencv(self) -> Tuple[float, float]:
        """(rho, theta) as ``cv2.HoughLines`` gives each line, in its order.

        Returns
        -------
        rho : float
            Pixels, so that ``x * cos(theta) + y * sin(theta) = rho``; may be negative.
        theta : float
            Radians in [0, pi).

        Examples
        --------
        >>> import math, numpy as np, ortax
        >>> img = np.full((100, 120), 230, np.uint8)
        >>> img[60] = 10                                   # a dark row
        >>> rho, theta = ortax.find_lines(img, count=1)[0].to_opencv()
        >>> round(rho), round(math.degrees(theta))
        (60, 90)
        """
        theta, rho = _hesse(*self.normal_form())
        if theta < 0:
            theta, rho = theta + math.pi, -rho
        return rho, theta


def _hesse(nx: float, ny: float, c: float) -> Tuple[float, float]:
    """theta in [-pi/2, pi/2] and rho for the normal form."""
    if nx < 0 or (nx == 0 and ny < 0):
        nx, ny, c = -nx, -ny, -c
    return math.atan2(ny, nx), c


class Axes(typing.NamedTuple):
    """What each column and row of a result image stands for.

    Attributes
    ----------
    angle_deg : numpy.ndarray
        W values: the angle of each column, ``(column - W // 2) * 180 / W`` degrees.
    offset_px : numpy.ndarray
        H values: the offset of each row, ``origin_y - row`` pixels.
    origin, axis : tuple of int
        The frame.
    """

    angle_deg: np.ndarray
    offset_px: np.ndarray
    origin: Tuple[int, int]
    axis: Tuple[int, int]
