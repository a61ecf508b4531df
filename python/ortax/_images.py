"""Every array a user has, as the uint8 grey or RGB levels the engine reads.

The rules, as ``read`` applies them to files:

- uint8 as it is; uint16 scaled by 255 / 65535 and rounded; any other integer type must hold
  levels 0 .. 255;
- bool: True is the feature (black, 0: the dark of a line), False the ground (white, 255);
- floating point (float16, float32, float64, either byte order): ``levels=(0, 1)`` or
  ``(0, 255)``; without it, (0, 1) when every value lies in 0 .. 1, else (0, 255). Scaled to
  0 .. 255 and rounded to the nearest level; NaN and infinities are refused;
- H x W grey, H x W x 1 grey, H x W x 3 RGB, H x W x 4 RGBA (laid over white, as transparent
  pixels of files are).
"""

from __future__ import annotations

import os
from typing import Any, Optional, Tuple

import numpy as np

_LEVELS = ((0, 1), (0, 255))


def is_path(image: Any) -> bool:
    return isinstance(image, (str, os.PathLike))


def _refuse_type(func: str, a: np.ndarray) -> TypeError:
    return TypeError(
        f"{func}: the image is H x W, H x W x 1, H x W x 3 or H x W x 4 of bool, integers or "
        f"floating point, not {a.dtype} of shape {a.shape}"
    )


def _check_levels(func: str, levels: Any) -> Optional[Tuple[int, int]]:
    if levels is None:
        return None
    try:
        pair = tuple(levels)
    except TypeError:
        pair = None
    if pair not in _LEVELS:
        raise ValueError(f"{func}: levels is (0, 1) or (0, 255), not {levels!r}")
    return pair  # type: ignore[return-value]


def _span(a: np.ndarray) -> str:
    return f"{a.min()!r}..{a.max()!r}" if a.size else "nothing"


def _over_white(c: np.ndarray, alpha: np.ndarray, top: int) -> np.ndarray:
    """Integer channels laid over white, rounded once to 8 bits as the file reader does."""
    c = c.astype(np.uint64)
    alpha = alpha.astype(np.uint64)[..., None]
    if top == 255:
        return ((c * alpha + 255 * (255 - alpha) + 127) // 255).astype(np.uint8)
    div = 65535 * 257
    return ((c * alpha + 65535 * (65535 - alpha) + div // 2) // div).astype(np.uint8)


def as_levels(func: str, image: Any, levels: Any = None) -> Any:
    """A path as it is, else the array as uint8 H x W or H x W x 3 (a view where it can be)."""
    pair = _check_levels(func, levels)
    if is_path(image):
        return image
    if isinstance(image, np.ndarray):
        a = image
    else:
        try:
            a = np.asarray(image)
        except Exception as exc:  # ragged lists and the like
            raise TypeError(f"{func}: the image is a path or an array, not "
                            f"{type(image).__name__} ({exc})") from None
    if a.ndim == 3 and a.shape[2] == 1:
        a = a[..., 0]
    if not (a.ndim == 2 or (a.ndim == 3 and a.shape[2] in (3, 4))):
        raise _refuse_type(func, a)
    kind = a.dtype.kind
    if kind not in "buif":
        raise _refuse_type(func, a)
    if a.shape[0] == 0 or a.shape[1] == 0:
        raise ValueError(f"{func}: the image array is empty ({a.shape})")
    alpha = a.ndim == 3 and a.shape[2] == 4

    if kind == "u" and a.dtype.itemsize == 1:
        return _over_white(a[..., :3], a[..., 3], 255) if alpha else a
    if kind == "b":
        grey = np.where(a, np.uint8(0), np.uint8(255))
        if alpha:  # an alpha of True is opaque
            return _over_white(grey[..., :3], np.where(a[..., 3], 255, 0), 255)
        return grey
    if kind == "u" and a.dtype.itemsize == 2:
        native = a.astype(np.uint16, copy=False)
        if alpha:
            return _over_white(native[..., :3], native[..., 3], 65535)
        return ((native.astype(np.uint32) + 128) // 257).astype(np.uint8)
    if kind in "iu":
        lo, hi = a.min(), a.max()
        if lo < 0 or hi > 255:
            raise ValueError(f"{func}: an image of {a.dtype} holds levels 0..255, this one "
                             f"{lo}..{hi} (scale it, or give uint16 or floats)")
        a = a.astype(np.uint8)
        return _over_white(a[..., :3], a[..., 3], 255) if alpha else a

    # Floating point of any width and byte order, computed in native float64.
    f = a.astype(np.float64)
    if not np.isfinite(f).all():
        raise ValueError(f"{func}: the image holds NaN or infinite values")
    if pair is None:
        pair = (0, 1) if f.min() >= 0 and f.max() <= 1 else (0, 255)
    top = float(pair[1])
    if f.min() < 0 or f.max() > top:
        raise ValueError(f"{func}: with levels={pair} the values must lie in 0..{pair[1]}, "
                         f"this image holds {_span(f)}")
    if alpha:
        f = f[..., :3] * (f[..., 3:] / top) + top * (1 - f[..., 3:] / top)
    level = np.floor(f * (255.0 / top) + 0.5)
    return np.clip(level, 0, 255).astype(np.uint8)
