# %% [markdown]
# # Lines in a picture, from Python
# Run from the repository after building (`cmake --build --preset release --target _ortax`):
#
#     PYTHONPATH=build/release/python /usr/bin/python3 examples/lines_notebook.py
#
# Each `# %%` cell also runs on its own in an editor that knows cells.

# %%
import pathlib
import tempfile

import numpy as np

import ortax

picture = pathlib.Path(__file__).resolve().parents[1] / "samples/lines.bmp"
img = ortax.read(picture)
print("picture", img.shape, img.dtype, "levels", img.min(), "..", img.max())

# %% [markdown]
# ## The transform: every pixel is a line
# Column = angle to the X axis, row = offset from the origin; bright = dark along that line.

# %%
h, w = img.shape[:2]
origin, axis = (w // 2, h // 2), (int(w * 0.8), h // 2)  # what no points means
result = ortax.transform(img, origin=origin, axis=axis)
e = ortax.extreme(result, origin=origin, axis=axis)
print(f"brightest spot {e.x},{e.y}: a line at {e.angle:.2f} deg, {e.distance:.1f} px, "
      f"drawn across the picture as {e.line}")

# %% [markdown]
# ## Sharpen the spots, then look at the profiles

# %%
sharp = ortax.power(result, n=3.0)
p = ortax.profiles(sharp, method="max")
print("strongest columns (angles):", np.argsort(p.x)[-5:][::-1])
values = ortax.transform(img, origin=origin, axis=axis, method="high", raw=True)
print("high precision, unstretched:", f"{values.min():.2f} .. {values.max():.2f}")

# %% [markdown]
# ## Every line at once

# %%
lines = ortax.find_lines(img, count=8)
table = ortax.lines_to_array(lines)
for row in table:
    print(f"#{row['rank']}: {row['angle_deg']:7.2f} deg {row['offset_px']:7.1f} px "
          f"strength {row['strength']:.1f}")
# The dark stretches along the strongest line, and a refused setting in ortax-cli's words.
for seg in ortax.find_lines(img, count=1, segments=True, min_length=10)[0].segments:
    print(f"  segment ({seg.x1:.1f}, {seg.y1:.1f}) - ({seg.x2:.1f}, {seg.y2:.1f}), "
          f"{seg.length:.1f} px")
try:
    ortax.find_lines(img, min_length=10)
except ValueError as e:
    print("refused:", e)

# %% [markdown]
# ## Many files: a thread pool here, a Dask cluster elsewhere

# %%
def spot(path):
    r = ortax.transform(path, threads=1)
    s = ortax.extreme(r)
    return {"x": s.x, "y": s.y}


with tempfile.TemporaryDirectory() as d:
    paths = []
    for k in range(8):
        path = pathlib.Path(d) / f"shifted{k}.bmp"
        ortax.write(path, np.roll(img, 3 * k, axis=0))
        paths.append(path)
    paths.append(pathlib.Path(d) / "missing.bmp")  # gives an error row, not a lost batch
    print(ortax.batch(paths, count=3, progress=False))
    print(ortax.batch(paths, spot, progress=False))
