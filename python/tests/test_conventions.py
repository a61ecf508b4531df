"""The conventions: the frame each line is measured in, the axes of the result image, and the
conversions to scikit-image's and OpenCV's (theta, rho), checked against their Hough
transforms on the same picture."""

import math

import numpy as np
import pytest

import ortax
from conftest import drawn_lines_picture


def same_line(a, b, angle_tol=math.radians(1.0), rho_tol=1.6):
    """(theta, rho) pairs that describe the same line, either way round."""
    (t1, r1), (t2, r2) = a, b
    for t, r in ((t2, r2), (t2 + math.pi, -r2), (t2 - math.pi, -r2)):
        if abs(t1 - t) <= angle_tol and abs(r1 - r) <= rho_tol:
            return True
    return False


FRAMES = [
    {},
    dict(origin=(30, 120), axis=(170, 40)),            # a tilted frame off the centre
    dict(origin=(150, 20), axis=(10, 20)),             # the X axis pointing left
    dict(origin=(100, 80), axis=(160, 110), mode="intercept"),
]


@pytest.fixture(scope="module")
def picture():
    return drawn_lines_picture()


@pytest.mark.parametrize("frame", FRAMES)
def test_to_skimage_matches_hough_line_peaks(picture, frame):
    transform = pytest.importorskip("skimage.transform")
    accum, angles, dists = transform.hough_line(
        picture < 128, theta=np.linspace(-np.pi / 2, np.pi / 2, 720, endpoint=False))
    _, peak_angles, peak_dists = transform.hough_line_peaks(accum, angles, dists, num_peaks=3)
    peaks = list(zip(peak_angles, peak_dists))
    lines = ortax.find_lines(picture, count=3, **frame)
    assert len(lines) == 3
    for line in lines:
        theta, rho = line.to_skimage()
        assert -math.pi / 2 <= theta < math.pi / 2
        assert any(same_line((theta, rho), p) for p in peaks), (line, peaks)


@pytest.mark.parametrize("frame", FRAMES)
def test_to_opencv_matches_hough_lines(picture, frame):
    cv2 = pytest.importorskip("cv2")
    found = cv2.HoughLines(np.where(picture < 128, 255, 0).astype(np.uint8), 1, np.pi / 720, 60)
    peaks = [(float(t), float(r)) for r, t in found[:12, 0]]
    lines = ortax.find_lines(picture, count=3, **frame)
    for line in lines:
        rho, theta = line.to_opencv()
        assert 0 <= theta < math.pi
        assert any(same_line((theta, rho), p) for p in peaks), (line, peaks[:6])


def test_lines_record_their_frame(picture):
    h, w = picture.shape
    (line,) = ortax.find_lines(picture, count=1)
    assert line.origin == (w // 2, h // 2) and line.axis == (int(0.8 * w), h // 2)
    assert line.mode == "distance"
    (line,) = ortax.find_lines(picture, count=1, origin=(10, 20), axis=(90, 60), mode="intercept")
    assert (line.origin, line.axis, line.mode) == ((10, 20), (90, 60), "intercept")
    # Its normal form holds both border crossings.
    for frame in FRAMES:
        for line in ortax.find_lines(picture, count=3, **frame):
            nx, ny, c = line.normal_form()
            for x, y in ((line.x1, line.y1), (line.x2, line.y2)):
                assert abs(x * nx + y * ny - c) < 1e-6, (line, frame)


@pytest.mark.parametrize("frame", FRAMES)
def test_axes_give_each_lines_column_and_row(picture, frame):
    frame = {k: v for k, v in frame.items() if k != "mode"}
    axes = ortax.transform_axes(picture, **frame)
    h, w = picture.shape
    assert axes.angle_deg.shape == (w,) and axes.offset_px.shape == (h,)
    np.testing.assert_array_equal(axes.angle_deg, (np.arange(w) - w // 2) * 180 / w)
    np.testing.assert_array_equal(axes.offset_px, axes.origin[1] - np.arange(h))
    # A line's fractional column and row (which may lie past the edges) read the same way.
    for line in ortax.find_lines(picture, count=3, **frame):
        assert (line.column - w // 2) * 180 / w == pytest.approx(line.angle_deg, abs=1e-6)
        assert axes.origin[1] - line.row == pytest.approx(line.offset_px, abs=1e-6)


def test_the_brightest_pixel_is_the_line(picture):
    # A single dark row: its column is the angle 0, its row the offset.
    img = np.full((90, 120), 230, np.uint8)
    img[70] = 10
    result = ortax.transform(img, method="high")
    row, column = np.unravel_index(result.argmax(), result.shape)
    axes = ortax.transform_axes(img)
    assert axes.angle_deg[column] == 0 and axes.offset_px[row] == 45 - 70


def test_colour_to_grey():
    # The rough transform and the finder take (R + G + B) / 3, unrounded: channels whose sum
    # is a multiple of 3 give what the grey picture of that mean gives. The high-precision
    # transform reads the red channel.
    rng = np.random.default_rng(5)
    grey = rng.integers(0, 256, (30, 40)).astype(np.uint8)
    grey[15] = 0
    shift = rng.integers(-40, 41, (30, 40))
    r = np.clip(grey.astype(int) + shift, 0, 255)
    b = np.clip(grey.astype(int) - shift, 0, 255)
    g = 3 * grey.astype(int) - r - b
    keep = (g >= 0) & (g <= 255)
    r, g, b = np.where(keep, r, grey), np.where(keep, g, grey), np.where(keep, b, grey)
    rgb = np.dstack([r, g, b]).astype(np.uint8)
    assert (rgb.astype(int).sum(axis=2) == 3 * grey.astype(int)).all() and (rgb[..., 0] != grey).any()
    np.testing.assert_array_equal(ortax.transform(rgb), ortax.transform(grey))
    assert ortax.find_lines(rgb, count=3) == ortax.find_lines(grey, count=3)
    np.testing.assert_array_equal(ortax.transform(rgb, method="high"),
                                  ortax.transform(rgb[..., 0], method="high"))
