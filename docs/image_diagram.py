"""An image's persistence diagram, notebook style: compute it, draw it, and
mark on the image the pixel where each lasting component (H0 class) is born,
as the program's locations give it.

    PYTHONPATH=build/python python3 docs/image_diagram.py [IMAGE.png|''] [OUT.png]

Without an image it makes one: dark blobs on a bright, noisy background. With
matplotlib the diagram and the image are drawn into OUT.png (default
image_diagram.png); without it the diagram is printed.
"""
import sys

import numpy as np

import morsehom


def sample_image(size=128, blobs=6, seed=1):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:size, 0:size]
    img = np.ones((size, size))
    for cy, cx, r in zip(rng.uniform(0, size, blobs), rng.uniform(0, size, blobs), rng.uniform(6, 16, blobs)):
        img -= np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * r * r))
    return img + 0.05 * rng.random((size, size))


def main():
    img = sample_image()
    if len(sys.argv) > 1 and sys.argv[1]:
        import matplotlib.image
        img = np.asarray(matplotlib.image.imread(sys.argv[1]), dtype=float)
        if img.ndim == 3:
            img = img[..., :3].mean(axis=2)
    out = sys.argv[2] if len(sys.argv) > 2 else "image_diagram.png"
    result = morsehom.cubical(img, locations=True)
    dgms = result["dgms"]
    h0 = dgms[0]
    # The components that last a tenth of the value range: the blobs, not the noise.
    lasting = np.where(np.isinf(h0[:, 1]), img.max(), h0[:, 1]) - h0[:, 0]
    keep = lasting > 0.1 * (img.max() - img.min())
    # Each row: the pixel whose value is the birth, then the one of the death.
    where = [tuple(int(v) for v in row[:2]) for row in result["locations"][0][keep]]
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        for k, d in enumerate(dgms):
            print(f"H{k}: {len(d)} intervals", d[:5].tolist())
        print("births of the most persistent components at", where)
        return
    fig, (left, right) = plt.subplots(1, 2, figsize=(10, 5))
    top = max(img.max(), max((d[np.isfinite(d[:, 1]), 1].max() for d in dgms if np.isfinite(d[:, 1]).any()), default=1))
    for k, d in enumerate(dgms[:2]):
        deaths = np.where(np.isinf(d[:, 1]), top * 1.05, d[:, 1])
        right.scatter(d[:, 0], deaths, s=8, label=f"H{k}")
    right.plot([img.min(), top], [img.min(), top], "k--", lw=0.5)
    right.set_xlabel("birth")
    right.set_ylabel("death (top: never)")
    right.legend()
    left.imshow(img, cmap="gray")
    if where:
        rows, cols = zip(*where)
        left.scatter(cols, rows, c="red", marker="x", label="component born")
        left.legend(loc="lower right")
    fig.savefig(out, dpi=100)
    print("wrote", out)


if __name__ == "__main__":
    main()
