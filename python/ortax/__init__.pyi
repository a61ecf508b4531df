import os
from typing import Any, Callable, Iterable, Literal, NamedTuple, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

from ._draw import draw_lines as draw_lines, plot_lines as plot_lines
from ._lines import Axes as Axes, Line as Line, Segment as Segment

_Path = Union[str, os.PathLike[str]]
_Image = Union[_Path, npt.ArrayLike]
_Point = Sequence[float]
_Range = Sequence[float]
_Levels = Optional[tuple[int, int]]
_Mode = Literal["distance", "intercept"]
_Method = Literal["rough", "high"]
_ProfileMethod = Literal["sum", "min", "max"]

__version__: str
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
LINE_FIELDS: tuple[str, ...]
LINES_CSV_HEADER: str

def read(path: _Path) -> npt.NDArray[np.uint8]: ...
def write(path: _Path, image: _Image, *, levels: _Levels = ...) -> None: ...
def transform(
    image: _Image,
    origin: Optional[_Point] = ...,
    axis: Optional[_Point] = ...,
    mode: _Mode = ...,
    method: _Method = ...,
    step: float = ...,
    line_width: float = ...,
    threads: int = ...,
    raw: bool = ...,
    *,
    levels: _Levels = ...,
) -> np.ndarray: ...
def transform_axes(
    image: Union[_Image, tuple[int, ...]],
    origin: Optional[_Point] = ...,
    axis: Optional[_Point] = ...,
) -> Axes: ...
def find_lines(
    image: _Image,
    origin: Optional[_Point] = ...,
    axis: Optional[_Point] = ...,
    mode: _Mode = ...,
    method: _Method = ...,
    step: float = ...,
    line_width: float = ...,
    count: int = ...,
    light: bool = ...,
    segments: bool = ...,
    angle_step: Optional[float] = ...,
    min_angle: Optional[float] = ...,
    min_offset: Optional[float] = ...,
    threshold: Optional[float] = ...,
    min_length: float = ...,
    max_gap: float = ...,
    threads: int = ...,
    *,
    find: Union[str, Sequence[Literal["dark", "light", "edges"]]] = ...,
    levels: _Levels = ...,
) -> list[Line]: ...
def lines_to_array(lines: Sequence[Union[Line, dict[str, Any]]]) -> np.ndarray: ...

class Profiles(NamedTuple):
    x: npt.NDArray[np.int32]
    y: npt.NDArray[np.int32]

def profiles(
    result: _Image,
    range: Optional[_Range] = ...,
    method: _ProfileMethod = ...,
    *,
    levels: _Levels = ...,
) -> Profiles: ...

class Extreme(NamedTuple):
    x: int
    y: int
    angle: Optional[float] = ...
    distance: Optional[float] = ...
    line: Optional[tuple[int, int, int, int]] = ...
    value: Optional[int] = ...
    origin: Optional[tuple[int, int]] = ...
    axis: Optional[tuple[int, int]] = ...

def extreme(
    result: _Image,
    range: Optional[_Range] = ...,
    method: _ProfileMethod = ...,
    origin: Optional[_Point] = ...,
    axis: Optional[_Point] = ...,
    mode: _Mode = ...,
    *,
    levels: _Levels = ...,
) -> Extreme: ...
def invert(
    result: _Image, range: Optional[_Range] = ..., *, levels: _Levels = ...
) -> npt.NDArray[np.uint8]: ...
def power(
    result: _Image, n: float = ..., range: Optional[_Range] = ..., *, levels: _Levels = ...
) -> npt.NDArray[np.uint8]: ...
def batch(
    paths: Union[_Path, Iterable[_Path]],
    func: Optional[Callable[..., Any]] = ...,
    *,
    client: Any = ...,
    workers: Optional[int] = ...,
    progress: Optional[bool] = ...,
    frame: Optional[bool] = ...,
    **kwargs: Any,
) -> Any: ...
