"""The same diagrams as the field's other tools on small inputs, where they are
installed: GUDHI's Python module and the ripser program."""
from __future__ import annotations

import re
import shutil
import subprocess

import numpy as np
import pytest

import morsehom


def _sorted(d: np.ndarray) -> np.ndarray:
    d = np.asarray(d, dtype=float).reshape(-1, 2)
    return d[np.lexsort((d[:, 1], d[:, 0]))]


def _close(got, want, what: str, rtol: float = 1e-9) -> None:
    assert len(got) == len(want), f"{what}: {len(got)} dimensions, the peer has {len(want)}"
    for k, (g, w) in enumerate(zip(got, want)):
        g, w = _sorted(g), _sorted(w)
        assert g.shape == w.shape, f"{what} H{k}: {len(g)} intervals, the peer has {len(w)}"
        np.testing.assert_allclose(g, w, rtol=rtol, atol=rtol, err_msg=f"{what} H{k}")


def _gudhi_dgms(pairs, dims: int):
    out = [[] for _ in range(dims)]
    for k, (b, d) in pairs:
        if k < dims:
            out[k].append((b, d))
    return [np.array(o, dtype=float).reshape(-1, 2) for o in out]


GRIDS = [
    ("2 axes", lambda rng: rng.random((14, 11))),
    ("3 axes", lambda rng: rng.random((6, 5, 7))),
    ("ties", lambda rng: rng.integers(0, 4, (10, 10)).astype(float)),
]


@pytest.mark.parametrize("name,make", GRIDS, ids=[g[0] for g in GRIDS])
def test_cubical_matches_gudhi(name, make):
    gudhi = pytest.importorskip("gudhi", reason="GUDHI is not installed (Debian: python3-gudhi)")
    a = make(np.random.default_rng(4))
    want = _gudhi_dgms(gudhi.CubicalComplex(top_dimensional_cells=a).persistence(), a.ndim + 1)
    _close(morsehom.cubical(a)["dgms"], want, f"cubical {name}")


@pytest.mark.parametrize("name,make", GRIDS, ids=[g[0] for g in GRIDS])
def test_cubical_superlevel_is_gudhi_on_the_negated_array(name, make):
    """GUDHI's way to a superlevel diagram: the negated array, negated back."""
    gudhi = pytest.importorskip("gudhi", reason="GUDHI is not installed (Debian: python3-gudhi)")
    a = make(np.random.default_rng(5))
    t = float(np.median(a))
    negated = gudhi.CubicalComplex(top_dimensional_cells=np.where(a < t, np.inf, -a)).persistence()
    # Cubes below t enter GUDHI's complex at +inf: what they kill never dies here.
    want = [np.where(np.isinf(d), np.inf, -d) for d in _gudhi_dgms(negated, a.ndim + 1)]
    want = [d[np.isfinite(d[:, 0])] for d in want]
    _close(morsehom.cubical(a, superlevel=True, threshold=t)["dgms"], want, f"superlevel cubical {name}")


@pytest.mark.parametrize("maxdim", [1, 2])
def test_rips_matches_gudhi(maxdim):
    gudhi = pytest.importorskip("gudhi", reason="GUDHI is not installed (Debian: python3-gudhi)")
    x = np.random.default_rng(8).normal(size=(30, 3))
    st = gudhi.RipsComplex(points=x).create_simplex_tree(max_dimension=maxdim + 1)
    want = _gudhi_dgms(st.persistence(), maxdim + 1)
    _close(morsehom.rips(x, maxdim=maxdim)["dgms"], want, "rips")


def _ripser_program(path, maxdim, fmt):
    out = subprocess.run(["ripser", "--format", fmt, "--dim", str(maxdim), str(path)],
                         capture_output=True, text=True, check=True).stdout
    dgms = [[] for _ in range(maxdim + 1)]
    k = -1
    for line in out.splitlines():
        m = re.match(r"persistence intervals in dim (\d+):", line)
        if m:
            k = int(m.group(1))
            continue
        m = re.match(r"\s*\[([^,]+),\s*([^)]*)\)", line)
        if m and k >= 0:
            dgms[k].append((float(m.group(1)), float(m.group(2)) if m.group(2).strip() else np.inf))
    return [np.array(d, dtype=float).reshape(-1, 2) for d in dgms]


@pytest.mark.skipif(shutil.which("ripser") is None, reason="the ripser program is not installed (Debian: ripser)")
@pytest.mark.parametrize("maxdim", [1, 2])
def test_rips_matches_the_ripser_program(tmp_path, maxdim):
    x = np.random.default_rng(12).normal(size=(40, 2)).astype(np.float32).astype(np.float64)
    path = tmp_path / "points.csv"
    np.savetxt(path, x, fmt="%.9g", delimiter=",")
    # ripser stops at the enclosing radius, which changes no interval; it
    # computes its distances in single precision.
    _close(morsehom.rips(x, maxdim=maxdim)["dgms"], _ripser_program(path, maxdim, "point-cloud"), "rips", rtol=1e-5)


@pytest.mark.parametrize("seed", [1, 2])
def test_simplicial_matches_gudhi(seed):
    gudhi = pytest.importorskip("gudhi", reason="GUDHI is not installed (Debian: python3-gudhi)")
    rng = np.random.default_rng(seed)
    simplices = [sorted(rng.choice(10, size=int(rng.integers(1, 5)), replace=False).tolist()) for _ in range(18)]
    births = rng.random(len(simplices))
    st = gudhi.SimplexTree()
    # In order of birth, a face keeps the earliest birth of the simplices it lies in.
    for k in np.argsort(births, kind="stable"):
        st.insert(simplices[k], filtration=births[k])
    want = _gudhi_dgms(st.persistence(persistence_dim_max=True), st.dimension() + 1)
    _close(morsehom.simplicial(simplices, births)["dgms"], want, "simplicial")
