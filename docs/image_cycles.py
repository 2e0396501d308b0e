"""An image's most persistent loops, drawn over it from the program's own files.

    python3 docs/image_cycles.py [MORSEHOM] [OUT.png]

Makes an image (dark rings of a few sizes on a bright, noisy background, one
ring broken), saves it as .npy, runs `MORSEHOM npy IMAGE.npy NAME --cycles 3`
(default ./build/morsehom) and draws the cycles of NAME_1_cycles.txt over the
image into OUT.png (default docs/image_cycles.png). A cycle's cells are edges
of the pixel lattice in doubled coordinates, row first: `2r,2c+1` runs along
row line r from column line c to c + 1, `2r+1,2c` down column line c.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np


def sample_image(size=160, seed=3):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:size, 0:size]
    img = np.ones((size, size))
    rings = [(40, 45, 22, 0.85), (50, 118, 14, 0.6), (115, 60, 30, 0.7), (118, 125, 10, 0.45)]
    for cy, cx, r, depth in rings:
        d = np.hypot(x - cx, y - cy)
        img -= depth * np.exp(-((d - r) ** 2) / 8.0)
    img[112:120, 84:98] = 1.0  # a gap: this ring is no loop of its low values
    return img + 0.08 * rng.random((size, size))


def read_cycles(path):
    """(birth, death, [(row2, col2), ...]) per line."""
    out = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            cells = [tuple(int(v) for v in c.split(",")) for c in fields[2:]]
            out.append((float(fields[0]), float(fields[1]), cells))
    return out


def edge_segment(cell):
    """The edge's ends in plot coordinates (x = column, y = row): lattice line
    k lies between pixels k - 1 and k, at k - 0.5."""
    r2, c2 = cell
    if r2 % 2 == 0:  # along a row line, from column line (c2 - 1) / 2
        r = r2 // 2 - 0.5
        c = (c2 - 1) // 2 - 0.5
        return [(c, r), (c + 1, r)]
    c = c2 // 2 - 0.5
    r = (r2 - 1) // 2 - 0.5
    return [(c, r), (c, r + 1)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "morsehom")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "image_cycles.png")
    img = sample_image()
    with tempfile.TemporaryDirectory() as tmp:
        np.save(os.path.join(tmp, "image.npy"), img)
        subprocess.run([program, "npy", os.path.join(tmp, "image.npy"), os.path.join(tmp, "r"), "--cycles", "3",
                        "--quiet"], check=True, stdout=subprocess.DEVNULL)
        cycles = read_cycles(os.path.join(tmp, "r_1_cycles.txt"))
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.collections import LineCollection

    fig, ax = plt.subplots(figsize=(5, 5))
    ax.imshow(img, cmap="gray", interpolation="nearest")
    colours = ["#e41a1c", "#377eb8", "#4daf4a", "#ff7f00"]
    for (birth, death, cells), colour in zip(cycles, colours):
        ax.add_collection(LineCollection([edge_segment(c) for c in cells], colors=colour, linewidths=1.5,
                                         label=f"H1 [{birth:.2f}, {death:.2f})"))
    ax.legend(loc="lower left", fontsize=8)
    ax.set_axis_off()
    fig.tight_layout()
    fig.savefig(out, dpi=80, metadata={"Software": None})
    print("wrote", out)


if __name__ == "__main__":
    main()
