"""Every function against the command line's result files on the same input."""
from __future__ import annotations

import pathlib

import numpy as np
import pytest

import morsehom
from conftest import EXAMPLES, read_results, run_cli, same_dgms


def _holes(a: np.ndarray, rng: np.random.Generator, share: float) -> np.ndarray:
    a = a.astype(np.float64 if a.dtype.kind != "f" else a.dtype)
    mask = rng.random(a.shape) < share
    a[mask] = rng.choice([np.nan, np.inf], size=int(mask.sum()))
    return a


def _grids():
    rng = np.random.default_rng(7)
    yield "1 axis float64", rng.random(17)
    yield "2 axes int32 with ties", rng.integers(0, 5, (9, 11)).astype(np.int32)
    yield "2 axes int64 negative", rng.integers(-1000, 1000, (7, 6))
    yield "3 axes float32 with holes", _holes(rng.random((5, 6, 4)).astype(np.float32), rng, 0.15)
    yield "4 axes uint8", rng.integers(0, 256, (3, 4, 3, 3)).astype(np.uint8)
    yield "Fortran order", np.asfortranarray(rng.random((8, 5)))
    yield "bool", rng.random((8, 8)) < 0.5
    yield "signed zeros", np.where(rng.random((6, 6)) < 0.5, -0.0, 1.0)
    yield "uint64 beyond 2^53", (np.uint64(2**60) + rng.integers(0, 2**20, (5, 5)).astype(np.uint64))


GRIDS = list(_grids())


@pytest.mark.parametrize("vertices", [False, True], ids=["top cubes", "vertices"])
@pytest.mark.parametrize("name,array", GRIDS, ids=[g[0] for g in GRIDS])
def test_cubical_matches_npy_files(cli, tmp_path, name, array, vertices):
    path = tmp_path / "grid.npy"
    np.save(path, array)
    want = run_cli(cli, "npy", path, ["--vertices"] if vertices else [])
    got = morsehom.cubical(array, vertices=vertices, betti=True)
    same_dgms(got["dgms"], want["dgms"])
    np.testing.assert_array_equal(got["births"], want["births"])
    np.testing.assert_array_equal(got["betti"], want["betti"])


def test_cubical_views_and_conversions_agree():
    """A strided view, a big-endian copy and float16 take the converting path, with the same answer."""
    rng = np.random.default_rng(3)
    a = rng.random((12, 10))
    base = morsehom.cubical(a)["dgms"]
    same_dgms(morsehom.cubical(np.pad(a, ((0, 0), (0, 3)))[:, :10])["dgms"], base)
    same_dgms(morsehom.cubical(a.astype(">f8"))["dgms"], base)
    h = rng.random((6, 6)).astype(np.float16)
    same_dgms(morsehom.cubical(h)["dgms"], morsehom.cubical(h.astype(np.float64))["dgms"])
    same_dgms(morsehom.cubical(a.tolist())["dgms"], base)


def test_cubical_maxdim_cuts_and_pads():
    a = np.random.default_rng(1).random((6, 7))
    full = morsehom.cubical(a)["dgms"]
    assert len(full) == 3
    same_dgms(morsehom.cubical(a, maxdim=0)["dgms"], full[:1])
    padded = morsehom.cubical(a, maxdim=4)["dgms"]
    same_dgms(padded[:3], full)
    assert [d.shape for d in padded[3:]] == [(0, 2), (0, 2)]


def _middle(a: np.ndarray) -> float:
    """A threshold that cuts the grid's values in two."""
    v = a.astype(np.float64).ravel()
    return float(np.median(v[np.isfinite(v)]))


# The grid limits: the package's keywords and the command line's options.
LIMITS = [
    ("threshold", lambda a: {"threshold": _middle(a)}),
    ("superlevel", lambda a: {"superlevel": True}),
    ("superlevel below a threshold", lambda a: {"superlevel": True, "threshold": _middle(a)}),
    ("vertices superlevel threshold", lambda a: {"vertices": True, "superlevel": True, "threshold": _middle(a)}),
    ("maxdim 0", lambda a: {"maxdim": 0}),
    ("maxdim 1 superlevel", lambda a: {"maxdim": 1, "superlevel": True}),
    ("maxdim beyond the grid", lambda a: {"maxdim": a.ndim + 1}),
    ("two threads", lambda a: {"threads": 2}),
    ("four threads threshold", lambda a: {"threads": 4, "threshold": _middle(a)}),
]


def _cli_options(kw: dict) -> list:
    names = {"threshold": "--threshold", "maxdim": "--dim", "threads": "--threads"}
    out = []
    for k, v in kw.items():
        out += [f"--{k}"] if v is True else [f"{names[k]}={v!r}"]
    return out


LIMITED = [g for g in GRIDS if g[0] in ("2 axes int32 with ties", "3 axes float32 with holes", "4 axes uint8",
                                        "Fortran order", "bool", "uint64 beyond 2^53", "signed zeros")]


@pytest.mark.parametrize("limit,kwargs", LIMITS, ids=[l[0] for l in LIMITS])
@pytest.mark.parametrize("name,array", LIMITED, ids=[g[0] for g in LIMITED])
def test_cubical_limits_match_the_command_lines(cli, tmp_path, name, array, limit, kwargs):
    kw = kwargs(array)
    path = tmp_path / "grid.npy"
    np.save(path, array)
    want = run_cli(cli, "npy", path, _cli_options(kw))
    got = morsehom.cubical(array, betti=True, **kw)
    dims = kw.get("maxdim", len(want["dgms"]) - 1) + 1
    pad = [np.empty((0, 2))] * dims
    same_dgms(got["dgms"], (want["dgms"] + pad)[:dims])
    np.testing.assert_array_equal(got["births"], want["births"])
    table = want["betti"]
    np.testing.assert_array_equal(got["betti"], np.hstack([table, np.zeros((len(table), dims - table.shape[1]), int)]))
    if kw.get("superlevel"):  # births shown as the values: a finite interval falls
        for d in got["dgms"]:
            finite = np.isfinite(d[:, 1])
            assert (d[finite, 0] >= d[finite, 1]).all()
    # run() on the file: the files as the command line writes them by default.
    ran = morsehom.run("npy", path, **kw)
    default = run_cli(cli, "npy", path, _cli_options(kw), every_birth=False)
    same_dgms(ran["dgms"], default["dgms"])
    np.testing.assert_array_equal(ran["births"], default["births"])
    np.testing.assert_array_equal(ran["betti"], default["betti"])


def test_cubical_limits_on_a_ring():
    """A ring of 0 around a centre of 2: the hole fills at 2, never below a threshold
    of 1; in the superlevel filtration the centre is a component of its own first."""
    a = np.zeros((5, 5))
    a[2, 2] = 2
    a[0, 0] = 3
    assert morsehom.cubical(a)["dgms"][1].tolist() == [[0, 2]]
    assert morsehom.cubical(a, threshold=1)["dgms"][1].tolist() == [[0, np.inf]]
    sup = morsehom.cubical(a, superlevel=True)["dgms"]
    assert sup[0].tolist() == [[2, 0], [3, np.inf]]
    assert sup[1].tolist() == []
    # Only cubes of at least 2: two components that never join, in the order of the filtration.
    assert morsehom.cubical(a, superlevel=True, threshold=2)["dgms"][0].tolist() == [[3, np.inf], [2, np.inf]]


def _points(rng, n, d):
    return rng.normal(size=(n, d))


@pytest.mark.parametrize("maxdim,threshold", [(0, None), (1, None), (2, None), (1, 0.9)])
def test_rips_points_match_points_files(cli, tmp_path, maxdim, threshold):
    x = _points(np.random.default_rng(11), 24, 3)
    path = tmp_path / "points.csv"
    np.savetxt(path, x, fmt="%.17g", delimiter=",")
    options = [f"--dim={maxdim}"] + ([f"--threshold={threshold!r}"] if threshold is not None else [])
    want = run_cli(cli, "points", path, options)
    got = morsehom.rips(x, maxdim=maxdim, threshold=threshold, betti=True)
    assert len(got["dgms"]) == maxdim + 1
    same_dgms(got["dgms"], want["dgms"][: maxdim + 1])
    np.testing.assert_array_equal(got["births"], want["births"])
    # Fortran order and float32 are converted, not refused; any thread count gives the same.
    same_dgms(morsehom.rips(np.asfortranarray(x), maxdim=maxdim, threshold=threshold)["dgms"], got["dgms"])
    same_dgms(morsehom.rips(x, maxdim=maxdim, threshold=threshold, threads=3)["dgms"], got["dgms"])


def _distances(rng, n):
    x = _points(rng, n, 2)
    return np.sqrt(((x[:, None, :] - x[None, :, :]) ** 2).sum(-1))


def test_rips_distance_matrix_matches_distance_files(cli, tmp_path):
    m = _distances(np.random.default_rng(5), 20)
    m[3, 7] = m[7, 3] = np.inf  # never joined
    path = tmp_path / "distance.txt"
    np.savetxt(path, m, fmt="%.17g")
    want = run_cli(cli, "distance", path, ["--dim=2"])
    got = morsehom.rips(m, distance_matrix=True, maxdim=2)
    same_dgms(got["dgms"], want["dgms"][:3])


def test_rips_sparse_leaves_absent_entries_unjoined():
    scipy_sparse = pytest.importorskip("scipy.sparse", reason="scipy is not installed")
    rng = np.random.default_rng(9)
    m = _distances(rng, 18)
    far = rng.random(m.shape) < 0.3
    far = far | far.T
    np.fill_diagonal(far, False)
    dense = np.where(far, np.inf, m)
    sparse = scipy_sparse.coo_matrix(np.where(far | np.eye(18, dtype=bool), 0.0, m))
    want = morsehom.rips(dense, distance_matrix=True, maxdim=1)["dgms"]
    for form in (sparse, sparse.tocsr(), scipy_sparse.triu(sparse).tocsr()):
        same_dgms(morsehom.rips(form, distance_matrix=True, maxdim=1)["dgms"], want)
    # Diagonal entries are births: a vertex born at 5 is one interval [5, inf) on its own.
    alone = scipy_sparse.coo_matrix(([5.0, 1.0], ([0, 1], [0, 2])), shape=(3, 3))
    same_dgms(morsehom.rips(alone, distance_matrix=True, maxdim=0)["dgms"], [np.array([[0, 1], [0, np.inf], [5, np.inf]])])


def _complex(rng, vertices, count):
    simplices = []
    for _ in range(count):
        k = int(rng.integers(1, 5))
        simplices.append(sorted(rng.choice(vertices, size=k, replace=False).tolist()))
    births = rng.integers(0, 6, size=count)
    return simplices, births


def _nmfsimtop(path: pathlib.Path, simplices, births) -> None:
    """One coordinate per point: vertex v is the point (v)."""
    lines = ["1"]
    for s, b in zip(simplices, births):
        lines.append(" ".join([str(len(s) - 1)] + [str(v) for v in s] + [str(b)]))
    path.write_text("\n".join(lines) + "\n")


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_simplicial_matches_nmfsimtop_files(cli, tmp_path, seed):
    rng = np.random.default_rng(seed)
    simplices, births = _complex(rng, 9, 14)
    path = tmp_path / "complex.txt"
    _nmfsimtop(path, simplices, births)
    want = run_cli(cli, "nmfsimtop", path)
    # Vertex ids need not be dense: only their order matters.
    sparse_ids = [[100 * v + 7 for v in s] for s in simplices]
    got = morsehom.simplicial(sparse_ids, births, betti=True)
    same_dgms(got["dgms"], want["dgms"])
    np.testing.assert_array_equal(got["births"], want["births"])
    np.testing.assert_array_equal(got["betti"], want["betti"])
    same_dgms(morsehom.simplicial(sparse_ids, births, threads=4)["dgms"], want["dgms"])
    cut = morsehom.simplicial(simplices, births, maxdim=1)["dgms"]
    same_dgms(cut, (want["dgms"] + [np.empty((0, 2))] * 2)[:2])


def test_simplicial_takes_a_2d_array():
    tri = np.array([[0, 1, 2], [1, 2, 3], [0, 2, 3], [0, 1, 3]])
    got = morsehom.simplicial(tri, [0, 0, 0, 1])["dgms"]
    # A sphere's surface: its void is born when the last triangle closes it.
    same_dgms(got, [np.array([[0, np.inf]]), np.empty((0, 2)), np.array([[1, np.inf]])])


# Every example file with its expected result files: what run() returns.
RUNS = [
    ("points", "points_rectangle.csv", "points_rectangle", {}),
    ("lower-distance", "lower_distance_rectangle.txt", "lower_distance_rectangle", {}),
    ("distance", "distance_rectangle.txt", "distance_rectangle", {}),
    ("npy", "npy_ring.npy", "npy_ring", {}),
    ("image", "image_ring.pgm", "image_ring", {}),
    ("cubtop", "cubtop_annulus.txt", "cubtop_annulus", {}),
    ("scubtop", "scubtop_squares.txt", "scubtop_squares", {}),
    ("cubmov", "cubmov_frames.txt", "cubmov_frames", {}),
    ("simtop", "simtop_triangles.txt", "simtop_triangles", {}),
    ("simtop_static", "simtop_static_triangles.txt", "simtop_static_triangles", {}),
    ("nmfsimtop", "nmfsimtop_mixed.txt", "nmfsimtop_mixed", {}),
    ("nmfsimtop_static", "nmfsimtop_static_mixed.txt", "nmfsimtop_static_mixed", {}),
    ("nmfsimtop_capped", "nmfsimtop_capped_tetra.txt", "nmfsimtop_capped_tetra", {}),
    ("nmfsimtop_static_capped", "nmfsimtop_static_capped_tetra.txt", "nmfsimtop_static_capped_tetra", {}),
    ("rips", "rips_square.txt", "rips_square", {}),
    ("brips", "brips_points.txt", "brips_points", {}),
    ("brips_capped", "brips_capped_points.txt", "brips_capped_points", {}),
    ("brips_comrad", "brips_comrad_points.txt", "brips_comrad_points", {}),
    ("brips_witness", "brips_witness_points.txt", "brips_witness_points", {}),
    ("distmat", "distmat_3.txt", "distmat_3", {}),
    ("corrmat", "corrmat_4.txt", "corrmat_4", {}),
    ("timeser", "timeser_wave.txt", "timeser_wave", {}),
    ("RICCI", "ricci_tetrahedron.txt", "ricci_tetrahedron", {"edges": EXAMPLES / "ricci_tetrahedron_edges.txt"}),
]


@pytest.mark.parametrize("input_type,file,expected,extra", RUNS, ids=[r[0] for r in RUNS])
def test_run_returns_the_result_files(input_type, file, expected, extra):
    want = read_results(EXAMPLES / "expected" / expected)
    for engine in ("a", "e"):
        got = morsehom.run(input_type, EXAMPLES / file, engine=engine, **extra)
        same_dgms(got["dgms"], want["dgms"])
        np.testing.assert_array_equal(got["births"], want["births"])
        np.testing.assert_array_equal(got["betti"], want["betti"])


def test_run_and_the_array_functions_agree():
    ring = EXAMPLES / "npy_ring.npy"
    same_dgms(morsehom.run("npy", ring)["dgms"], morsehom.cubical(np.load(ring))["dgms"])
    same_dgms(morsehom.run("npy", ring, vertices=True)["dgms"], morsehom.cubical(np.load(ring), vertices=True)["dgms"])
    pts = np.loadtxt(EXAMPLES / "points_rectangle.csv", delimiter=",", skiprows=1, ndmin=2)
    for maxdim in (0, 1, 2):
        want = morsehom.rips(pts, maxdim=maxdim)["dgms"]
        same_dgms(morsehom.run("points", EXAMPLES / "points_rectangle.csv", maxdim=maxdim)["dgms"][: maxdim + 1], want)


def test_the_docstrings_examples_hold():
    import doctest
    r = doctest.testmod(morsehom, extraglobs={"np": np, "morsehom": morsehom})
    assert r.attempted > 0 and r.failed == 0, r


@pytest.mark.parametrize("kw", [{"superlevel": True}, {"superlevel": True, "threshold": 2}, {"threshold": 2},
                                {"maxdim": 0, "superlevel": True}, {"threads": 3}], ids=str)
def test_run_passes_the_grid_options_to_cubtop(cli, tmp_path, kw):
    """cubtop's own files (every Betti row, -1 for never) read back under the grid options."""
    path = tmp_path / "annulus.txt"
    path.write_bytes((EXAMPLES / "cubtop_annulus.txt").read_bytes())
    want = run_cli(cli, "cubtop", path, _cli_options(kw), every_birth=False)
    got = morsehom.run("cubtop", path, **kw)
    same_dgms(got["dgms"], want["dgms"])
    np.testing.assert_array_equal(got["births"], want["births"])
    np.testing.assert_array_equal(got["betti"], want["betti"])
