"""Draws docs/figures/frame.svg: the frame a line is measured in (origin, axis point, angle,
offset) on the picture, and where that line lies in the result image.

Run: python3 docs/figures/make_frame_figure.py  (needs matplotlib: python3-matplotlib).
"""

import math
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

W, H = 240, 180
ORIGIN = (100, 100)
AXIS = (200, 70)
ANGLE = 35.0      # degrees, counter-clockwise on screen from the X axis
OFFSET = 40.0     # pixels, the distance above the origin (left of the X axis)


def frame_vectors():
    ox, oy = ORIGIN
    ax, ay = AXIS
    phi0 = math.atan2(ay - oy, ax - ox)          # the X axis, clockwise on screen (y down)
    ex = (math.cos(phi0), math.sin(phi0))
    phi = phi0 - math.radians(ANGLE)             # the line's direction
    d = (math.cos(phi), math.sin(phi))
    n = (-math.sin(phi), math.cos(phi))          # n . (p - O) = -offset
    return ex, d, n


def main() -> None:
    ex, d, n = frame_vectors()
    ox, oy = ORIGIN
    foot = (ox - OFFSET * n[0], oy - OFFSET * n[1])
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.6))

    left.set_title("The picture: the frame and one line")
    left.add_patch(plt.Rectangle((0, 0), W, H, fill=False, lw=1.5))
    left.annotate("", xy=AXIS, xytext=ORIGIN,
                  arrowprops=dict(arrowstyle="->", lw=1.5, color="tab:blue"))
    left.text(*AXIS, "  axis point\n  (X axis)", color="tab:blue", va="center")
    left.plot(*ORIGIN, "o", color="tab:blue")
    left.text(ox - 6, oy + 12, "origin", color="tab:blue", ha="right")
    t = [-160, 160]
    left.plot([foot[0] + s * d[0] for s in t], [foot[1] + s * d[1] for s in t], color="tab:red",
              lw=2)
    left.plot([ox, foot[0]], [oy, foot[1]], "--", color="tab:green")
    left.text((ox + foot[0]) / 2 + 4, (oy + foot[1]) / 2, "offset", color="tab:green")
    left.text(foot[0] + 35 * d[0] + 8, foot[1] + 35 * d[1] + 4,
              f"the line: angle {ANGLE:.0f} deg,\ncounter-clockwise\nfrom the X axis",
              color="tab:red", fontsize=9, va="top")
    left.text(3, H - 6,
              "n . (p - origin) = -offset   (distance mode)\n"
              "n = (-sin phi, cos phi),  phi = axis direction - angle\n"
              "offset > 0: the line passes above (left of) the X axis",
              fontsize=8, va="bottom", family="monospace")
    left.set_xlim(-10, W + 10)
    left.set_ylim(H + 10, -10)
    left.set_aspect("equal")
    left.set_xlabel("x (pixels, to the right)")
    left.set_ylabel("y (pixels, downward)")

    right.set_title("The result image: one pixel per line")
    right.add_patch(plt.Rectangle((0, 0), W, H, fill=False, lw=1.5))
    column = W // 2 + ANGLE * W / 180
    row = oy - OFFSET
    right.plot(column, row, "o", color="tab:red")
    right.text(column + 5, row - 5, "the line", color="tab:red")
    right.axvline(W // 2, color="grey", lw=0.8, ls=":")
    right.axhline(oy, color="grey", lw=0.8, ls=":")
    right.text(W // 2 + 2, H - 4, "column W // 2: angle 0", fontsize=8, color="grey")
    right.text(2, oy - 3, "row origin_y: offset 0", fontsize=8, color="grey")
    right.text(3, 12,
               "angle  = (column - W // 2) * 180 / W   degrees\n"
               "offset = origin_y - row                pixels",
               fontsize=8, va="top", family="monospace")
    right.set_xticks([0, W // 2, W])
    right.set_xticklabels(["0\n-90 deg", "W // 2\n0 deg", "W\n+90 deg"])
    right.set_yticks([0, oy, H])
    right.set_yticklabels(["0: +origin_y", "origin_y: 0", "H: origin_y - H"])
    right.set_xlim(-10, W + 10)
    right.set_ylim(H + 10, -10)
    right.set_aspect("equal")
    right.set_xlabel("column (angle)")
    right.set_ylabel("row (offset)")

    fig.tight_layout()
    out = pathlib.Path(__file__).with_name("frame.svg")
    fig.savefig(out, metadata={"Date": None})
    print(out)


if __name__ == "__main__":
    main()
