import os
from typing import Any, Callable, NamedTuple, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, "os.PathLike[str]"]
_Image = Union[_Path, npt.ArrayLike]
_Point = Sequence[int]
_Range = Sequence[int]

LINE_FIELDS: tuple[str, ...]
LINES_CSV_HEADER: str

def read(path: _Path) -> npt.NDArray[np.uint8]: ...
def write(path: _Path, image: _Image) -> None: ...
def transform(
    image: _Image,
    origin: Optional[_Point] = ...,
    axis: Optional[_Point] = ...,
    mode: str = ...,
    method: str = ...,
    step: float = ...,
    line_width: float = ...,
    threads: int = ...,
    raw: bool = ...,
) -> np.ndarray: ...

class Segment:
    x1: float
    y1: float
    x2: float
    y2: float
    length: float
    def __init__(self, x1: float, y1: float, x2: float, y2: float, length: float) -> None: ...

class Line:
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
    segments: Optional[tuple[Segment, ...]]
    def __init__(
        self,
        rank: int,
        angle_deg: float,
        offset_px: float,
        column: float,
        row: float,
        strength: float,
        angle_sd: float,
        offset_sd: float,
        x1: float,
        y1: float,
        x2: float,
        y2: float,
        segments: Optional[tuple[Segment, ...]] = ...,
    ) -> None: ...

def find_lines(
    image: _Image,
    origin: Optional[_Point] = ...,
    axis: Optional[_Point] = ...,
    mode: str = ...,
    method: str = ...,
    step: float = ...,
    line_width: float = ...,
    count: int = ...,
    light: bool = ...,
    segments: bool = ...,
    angle_step: Optional[float] = ...,
    min_angle: Optional[float] = ...,
    min_offset: Optional[float] = ...,
    threshold: Optional[float] = ...,
    min_length: Optional[float] = ...,
    max_gap: Optional[float] = ...,
    threads: int = ...,
) -> list[Line]: ...
def lines_to_array(lines: Sequence[Union[Line, dict[str, Any]]]) -> np.ndarray: ...

class Profiles(NamedTuple):
    x: npt.NDArray[np.int32]
    y: npt.NDArray[np.int32]

def profiles(result: _Image, range: Optional[_Range] = ..., method: str = ...) -> Profiles: ...

class Extreme(NamedTuple):
    x: int
    y: int
    angle: Optional[float] = ...
    distance: Optional[float] = ...
    line: Optional[tuple[int, int, int, int]] = ...
    value: Optional[int] = ...

def extreme(
    result: _Image,
    range: Optional[_Range] = ...,
    method: str = ...,
    origin: Optional[_Point] = ...,
    axis: Optional[_Point] = ...,
    mode: str = ...,
) -> Extreme: ...
def invert(result: _Image, range: Optional[_Range] = ...) -> npt.NDArray[np.uint8]: ...
def power(
    result: _Image, n: float = ..., range: Optional[_Range] = ...
) -> npt.NDArray[np.uint8]: ...
def batch(
    paths: Sequence[_Path],
    func: Optional[Callable[..., Any]] = ...,
    *,
    client: Any = ...,
    workers: Optional[int] = ...,
    progress: Optional[bool] = ...,
    frame: Optional[bool] = ...,
    **kwargs: Any,
) -> Any: ...
