"""The command line's options on the package's functions (periodic, modulus,
locations; run's betti and infinity): the same intervals and locations as the
command line's files on the same input, and the peers' where installed."""
from __future__ import annotations

import pathlib
import shutil
import subprocess
from typing import List, Sequence

import numpy as np
import pytest

import morsehom
from conftest import EXAMPLES, read_results, run_cli, same_dgms
from test_peers import _close, _gudhi_dgms


def _arrays():
    rng = np.random.default_rng(21)
    yield "1 axis", rng.random(13)
    yield "2 axes", rng.random((7, 9))
    yield "2 axes with ties", rng.integers(0, 4, (8, 6)).astype(np.float64)
    yield "3 axes", rng.random((4, 5, 3))
    yield "4 axes", rng.random((3, 4, 3, 3))
    yield "2 axes Fortran", np.asfortranarray(rng.random((6, 8)))
    yield "3 axes Fortran", np.asfortranarray(rng.random((5, 3, 4)))
    yield "int32 negative", rng.integers(-9, 9, (7, 7)).astype(np.int32)


ARRAYS = list(_arrays())
IDS = [a[0] for a in ARRAYS]


def _npy(tmp_path: pathlib.Path, array: np.ndarray) -> pathlib.Path:
    path = tmp_path / "grid.npy"
    np.save(path, array)
    return path


def _axes_marked(ndim: int) -> List[bool]:
    """The first axis alone: an order that shows a reversal."""
    return [k == 0 for k in range(ndim)]


def _periodic_option(flags: Sequence[bool]) -> str:
    return "--periodic=" + ",".join("1" if f else "0" for f in flags) if len(flags) > 1 else "--periodic"


@pytest.mark.parametrize("name,array", ARRAYS, ids=IDS)
def test_periodic_matches_npy_files(cli, tmp_path, name, array):
    path = _npy(tmp_path, array)
    every = run_cli(cli, "npy", path, ["--periodic"])
    got = morsehom.cubical(array, periodic=True, betti=True)
    same_dgms(got["dgms"], every["dgms"])
    np.testing.assert_array_equal(got["betti"], every["betti"])
    if array.ndim > 1:
        flags = _axes_marked(array.ndim)
        some = run_cli(cli, "npy", path, [_periodic_option(flags)])
        same_dgms(morsehom.cubical(array, periodic=flags)["dgms"], some["dgms"])


def test_periodic_none_marked_is_the_plain_grid():
    a = np.random.default_rng(2).random((6, 5))
    plain = morsehom.cubical(a, betti=True)
    for none in (None, False, [False, False]):
        got = morsehom.cubical(a, periodic=none, betti=True)
        same_dgms(got["dgms"], plain["dgms"])
        np.testing.assert_array_equal(got["betti"], plain["betti"])


def test_a_torus_and_a_circle():
    """A flat grid wrapped on both axes is a torus: H0 1, H1 2, H2 1; on one axis a cylinder: H1 1."""
    a = np.zeros((4, 5))
    counts = [len(d) for d in morsehom.cubical(a, periodic=True)["dgms"]]
    assert counts == [1, 2, 1]
    assert [len(d) for d in morsehom.cubical(a, periodic=[True, False])["dgms"]] == [1, 1, 0]


@pytest.mark.parametrize("modulus", [3, 5])
@pytest.mark.parametrize("name,array", ARRAYS[1:4] + ARRAYS[5:6], ids=IDS[1:4] + IDS[5:6])
def test_modulus_matches_npy_files(cli, tmp_path, name, array, modulus):
    path = _npy(tmp_path, array)
    for options, kwargs in (([], {}), (["--periodic"], {"periodic": True}),
                            (["--superlevel"], {"superlevel": True})):
        want = run_cli(cli, "npy", path, [f"--modulus={modulus}", *options])
        got = morsehom.cubical(array, modulus=modulus, betti=True, **kwargs)
        same_dgms(got["dgms"], want["dgms"])
        np.testing.assert_array_equal(got["betti"], want["betti"])


def _read_locations(base: pathlib.Path, dgms: Sequence[np.ndarray], axes: int) -> List[np.ndarray]:
    """NAME_k_locations.txt as (n, 2 * axes) arrays, -1 where a class never dies."""
    out = []
    for k, d in enumerate(dgms):
        rows = []
        lines = (base.parent / f"{base.name}_{k}_locations.txt").read_text().splitlines()
        assert len(lines) == len(d)
        for line, (_, death) in zip(lines, d):
            cells = [int(x) for x in line.split()]
            assert len(cells) == (axes if np.isinf(death) else 2 * axes), line
            rows.append(cells + [-1] * (2 * axes - len(cells)))
        out.append(np.array(rows, dtype=np.int64).reshape(-1, 2 * axes))
    return out


LOCATED = [({}, []), ({"vertices": True}, ["--vertices"]), ({"superlevel": True}, ["--superlevel"]),
           ({"modulus": 3}, ["--modulus=3"]), ({"periodic": True}, ["--periodic"]),
           ({"periodic": True, "vertices": True, "modulus": 3}, ["--periodic", "--vertices", "--modulus=3"])]


@pytest.mark.parametrize("kwargs,options", LOCATED,
                         ids=["top cubes", "vertices", "superlevel", "Z/3", "periodic", "periodic vertices Z/3"])
@pytest.mark.parametrize("name,array", ARRAYS, ids=IDS)
def test_locations_match_the_locations_files(cli, tmp_path, name, array, kwargs, options):
    path = _npy(tmp_path, array)
    want = run_cli(cli, "npy", path, ["--locations", *options])
    got = morsehom.cubical(array, locations=True, **kwargs)
    same_dgms(got["dgms"], want["dgms"])
    want_at = _read_locations(path.parent / (path.name + ".out"), want["dgms"], array.ndim)
    assert len(got["locations"]) == len(want_at)
    for k, (g, w) in enumerate(zip(got["locations"], want_at)):
        assert g.dtype == np.int64 and g.shape == w.shape, (k, g.shape, w.shape)
        np.testing.assert_array_equal(g, w, err_msg=f"H{k}")


def test_locations_csv_columns_are_the_same_cells(cli, tmp_path):
    a = np.random.default_rng(9).random((5, 6))
    path = _npy(tmp_path, a)
    out = tmp_path / "grid.csv"
    subprocess.run([cli, "npy", str(path), str(tmp_path / "grid"), "--locations", "--format=csv", "--quiet"],
                   check=True, stdout=subprocess.DEVNULL)
    lines = out.read_text().splitlines()
    assert lines[0] == "dim,birth,death,birth_x,birth_y,death_x,death_y"
    got = morsehom.cubical(a, locations=True)["locations"]
    rows = [line.split(",") for line in lines[1:]]
    for k in range(len(got)):
        mine = [r for r in rows if int(r[0]) == k]
        want = np.array([[int(x) if x else -1 for x in r[3:]] for r in mine], dtype=np.int64).reshape(-1, 4)
        np.testing.assert_array_equal(got[k], want, err_msg=f"H{k}")


@pytest.mark.parametrize("kwargs", [{}, {"superlevel": True}, {"threshold": 0.5}, {"maxdim": 0}, {"maxdim": 4},
                                    {"periodic": True}, {"periodic": True, "threshold": 0.5}],
                         ids=["plain", "superlevel", "threshold", "maxdim 0", "maxdim 4", "periodic",
                              "periodic threshold"])
@pytest.mark.parametrize("name,array", ARRAYS[:5] + ARRAYS[5:7], ids=IDS[:5] + IDS[5:7])
def test_a_location_holds_the_value_it_gives(name, array, kwargs):
    """Top-cube values: the cube at a birth location has the birth as its value, the one at a death the death."""
    got = morsehom.cubical(array, locations=True, **kwargs)
    assert len(got["locations"]) == len(got["dgms"])
    for k, (d, at) in enumerate(zip(got["dgms"], got["locations"])):
        assert at.shape == (len(d), 2 * array.ndim)
        for (birth, death), row in zip(d, at):
            assert array[tuple(row[: array.ndim])] == birth, (k, row)
            if np.isinf(death):
                assert (row[array.ndim:] == -1).all()
            else:
                assert array[tuple(row[array.ndim:])] == death, (k, row)


def test_locations_in_either_memory_order_are_the_same_cells():
    a = np.random.default_rng(5).random((6, 4, 5))
    c = morsehom.cubical(a, locations=True)
    f = morsehom.cubical(np.asfortranarray(a), locations=True)
    for x, y in zip(c["locations"], f["locations"]):
        np.testing.assert_array_equal(x, y)


def _read_cycles(base: pathlib.Path, dgms: Sequence[np.ndarray]) -> List[List[object]]:
    """NAME_k_cycles.txt aligned with the intervals: cells per chosen interval, None elsewhere."""
    out: List[List[object]] = []
    for k, d in enumerate(dgms):
        row: List[object] = [None] * len(d)
        i = 0
        for line in (base.parent / f"{base.name}_{k}_cycles.txt").read_text().splitlines():
            b, e, *cells = line.split()
            while not (repr(float(b)) == repr(d[i, 0]) and repr(float(e)) == repr(d[i, 1])):
                i += 1
            row[i] = np.array([[int(x) for x in c.split(",")] for c in cells], dtype=np.int64).reshape(len(cells), -1)
            i += 1
        out.append(row)
    return out


def _same_cycles(got, want) -> None:
    assert len(got) == len(want)
    for k, (g, w) in enumerate(zip(got, want)):
        assert len(g) == len(w), k
        for i, (x, y) in enumerate(zip(g, w)):
            assert (x is None) == (y is None), (k, i)
            if x is not None:
                np.testing.assert_array_equal(x, y, err_msg=f"H{k} interval {i}")


@pytest.mark.parametrize("kwargs,options", [({"cycles": True}, ["--cycles"]), ({"cycles": 2}, ["--cycles=2"]),
                                            ({"cycles": True, "vertices": True}, ["--cycles", "--vertices"]),
                                            ({"cycles": True, "superlevel": True}, ["--cycles", "--superlevel"]),
                                            ({"cycles": True, "modulus": 3}, ["--cycles", "--modulus=3"]),
                                            ({"cycles": 2, "vertices": True, "modulus": 7},
                                             ["--cycles=2", "--vertices", "--modulus=7"])],
                         ids=["every", "two longest", "vertices", "superlevel", "Z/3", "vertices Z/7"])
@pytest.mark.parametrize("name,array", ARRAYS, ids=IDS)
def test_cycles_match_the_cycles_files(cli, tmp_path, name, array, kwargs, options):
    path = _npy(tmp_path, array)
    want = run_cli(cli, "npy", path, options)
    got = morsehom.cubical(array, **kwargs)
    same_dgms(got["dgms"], want["dgms"])
    _same_cycles(got["cycles"], _read_cycles(path.parent / (path.name + ".out"), want["dgms"]))
    _same_cycles(morsehom.run("npy", path, **kwargs)["cycles"], got["cycles"])


def _boundary(cells: np.ndarray, coefficients=None, p: int = 2) -> dict:
    """The faces of a chain of doubled-lattice cells, each with its coefficient mod p: across
    axis a, (-1)^(the cell's extent axes before a), negated at the low end."""
    faces: dict = {}
    for i, c in enumerate(cells):
        l = 1 if coefficients is None else int(coefficients[i])
        sign = 1
        for a in np.flatnonzero(c % 2 == 1):
            for side in (-1, 1):
                f = c.copy()
                f[a] += side
                faces[tuple(f)] = (faces.get(tuple(f), 0) + side * sign * l) % p
            sign = -sign
    return {f: n for f, n in faces.items() if n}


def _born(array: np.ndarray, cell: np.ndarray) -> float:
    """A top-cube grid's cell birth: the least of the top cubes around it."""
    ranges = [[x // 2] if x % 2 else [i for i in (x // 2 - 1, x // 2) if 0 <= i < n]
              for x, n in zip(cell, array.shape)]
    return min(array[idx] for idx in np.ndindex(*[len(r) for r in ranges])
               for idx in [tuple(r[j] for r, j in zip(ranges, idx))])


@pytest.mark.parametrize("p", [2, 3, 5])
@pytest.mark.parametrize("name,array", ARRAYS[:5] + ARRAYS[5:7], ids=IDS[:5] + IDS[5:7])
def test_a_cycle_is_a_cycle_born_by_its_birth(name, array, p):
    """Zero boundary (mod p, each row's last column its coefficient above 2), every cell of
    dimension k and in the complex by the birth; at least one cell at it."""
    got = morsehom.cubical(array, cycles=True, modulus=p)
    for k, (d, cycles) in enumerate(zip(got["dgms"], got["cycles"])):
        assert len(cycles) == len(d)
        for (birth, death), cells in zip(d, cycles):
            assert (cells is None) == bool(np.isinf(death))
            if cells is None:
                continue
            coefficients = None
            if p > 2:
                cells, coefficients = cells[:, :-1], cells[:, -1]
                assert ((coefficients >= 1) & (coefficients < p)).all()
            assert cells.shape[1] == array.ndim and len(cells) > 0
            assert ((cells % 2 == 1).sum(axis=1) == k).all()
            if k > 0:
                assert _boundary(cells, coefficients, p) == {}, (k, birth, death)
            else:
                assert len(cells) == 2  # two vertices: the class's and the elder's
                assert coefficients is None or sum(coefficients) % p == 0
            born = [_born(array, c) for c in cells]
            assert max(born) == birth


def _read_simplex_locations(base: pathlib.Path, dgms: Sequence[np.ndarray]) -> List[np.ndarray]:
    """A flag type's NAME_k_locations.txt: "b.. ; d.." as rows of 2k + 3 vertices, -1 where it never dies."""
    out = []
    for k, d in enumerate(dgms):
        rows = []
        for line in (base.parent / f"{base.name}_{k}_locations.txt").read_text().splitlines():
            born, _, dies = line.partition(";")
            v = [int(x) for x in born.split()] + ([int(x) for x in dies.split()] if dies.strip() else [-1] * (k + 2))
            rows.append(v)
        out.append(np.array(rows, dtype=np.int64).reshape(-1, 2 * k + 3))
    return out


@pytest.mark.parametrize("maxdim", [1, 2])
@pytest.mark.parametrize("threshold", [None, 0.6])
def test_rips_locations_match_the_locations_files(cli, tmp_path, maxdim, threshold):
    x = np.random.default_rng(31 + maxdim).random((14, 3))
    path = tmp_path / "points.csv"
    np.savetxt(path, x, fmt="%.17g", delimiter=",")
    options = ["--locations", f"--dim={maxdim}"] + ([f"--threshold={threshold}"] if threshold else [])
    want = run_cli(cli, "points", path, options, every_birth=False)
    got = morsehom.rips(x, maxdim=maxdim, threshold=threshold, locations=True)
    same_dgms(got["dgms"], want["dgms"])
    want_at = _read_simplex_locations(path.parent / (path.name + ".out"), want["dgms"])
    assert len(got["locations"]) == len(want_at)
    for k, (g, w) in enumerate(zip(got["locations"], want_at)):
        np.testing.assert_array_equal(g, w, err_msg=f"H{k}")
    from_run = morsehom.run("points", path, maxdim=maxdim, threshold=threshold, locations=True)
    for g, w in zip(from_run["locations"], got["locations"]):
        np.testing.assert_array_equal(g, w)


@pytest.mark.parametrize("cycles,options", [(True, ["--cycles"]), (2, ["--cycles=2"])], ids=["every", "two longest"])
def test_run_reads_the_cycles_of_points(cli, tmp_path, cycles, options):
    """run() on a flag type: its cycles are the files', each simplex a row of its vertices."""
    x = np.random.default_rng(12).random((16, 3))
    path = tmp_path / "points.csv"
    np.savetxt(path, x, fmt="%.17g", delimiter=",")
    want = run_cli(cli, "points", path, options + ["--dim=2"], every_birth=False)
    got = morsehom.run("points", path, maxdim=2, cycles=cycles)
    same_dgms(got["dgms"], want["dgms"])
    _same_cycles(got["cycles"], _read_cycles(path.parent / (path.name + ".out"), want["dgms"]))
    assert any(c is not None and c.shape[1] == 2 for c in got["cycles"][1])


def test_a_rips_location_has_the_diameter_it_gives():
    """The birth simplex's diameter is the birth, the death simplex's the death; points and distances alike."""
    x = np.random.default_rng(40).random((20, 2))
    dist = np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1))
    got = morsehom.rips(x, maxdim=2, locations=True)
    m = morsehom.rips(dist, distance_matrix=True, maxdim=2, locations=True)
    for k, (d, at) in enumerate(zip(got["dgms"], got["locations"])):
        np.testing.assert_array_equal(at, m["locations"][k])
        assert at.shape == (len(d), 2 * k + 3)
        for (birth, death), row in zip(d, at):
            born, dies = row[: k + 1], row[k + 1:]
            assert (dist[np.ix_(born, born)].max() if k else 0.0) == birth
            if np.isinf(death):
                assert (dies == -1).all()
            else:
                assert dist[np.ix_(dies, dies)].max() == death
                assert len(set(dies)) == k + 2


def _read_cocycles(base: pathlib.Path) -> List[np.ndarray]:
    """NAME_1_cocycles.txt: a line per H1 interval, "i j c" per edge, as (m, 3) arrays."""
    lines = (base.parent / f"{base.name}_1_cocycles.txt").read_text().splitlines()
    return [np.array([int(x) for x in line.split()], dtype=np.int64).reshape(-1, 3) for line in lines]


@pytest.mark.parametrize("modulus", [2, 3])
@pytest.mark.parametrize("threshold", [None, 0.5])
def test_rips_cocycles_match_the_cocycles_file(cli, tmp_path, modulus, threshold):
    x = np.random.default_rng(50 + modulus).random((16, 2))
    path = tmp_path / "points.csv"
    np.savetxt(path, x, fmt="%.17g", delimiter=",")
    options = ["--cocycles", f"--modulus={modulus}"] + ([f"--threshold={threshold}"] if threshold else [])
    want = run_cli(cli, "points", path, options, every_birth=False)
    got = morsehom.rips(x, threshold=threshold, cocycles=True, modulus=modulus)
    same_dgms(got["dgms"], want["dgms"])
    want_co = _read_cocycles(path.parent / (path.name + ".out"))
    assert len(want_co) == len(want["dgms"][1]) > 0
    assert len(got["cocycles"]) == len(want_co)
    for i, (g, w) in enumerate(zip(got["cocycles"], want_co)):
        assert g.dtype == np.int64 and g.shape == w.shape, i
        np.testing.assert_array_equal(g, w, err_msg=f"cocycle {i}")


@pytest.mark.parametrize("modulus", [2, 3])
def test_a_rips_cocycle_has_no_coboundary_before_its_death(modulus):
    """On every triangle born before the death its coboundary is 0 mod p; points, dense and sparse distances agree."""
    from itertools import combinations
    x = np.random.default_rng(60 + modulus).random((30, 2))
    dist = np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1))
    got = morsehom.rips(x, cocycles=True, modulus=modulus)
    dense = morsehom.rips(dist, distance_matrix=True, cocycles=True, modulus=modulus)
    assert len(got["cocycles"]) == len(got["dgms"][1]) > 1
    for g, w in zip(got["cocycles"], dense["cocycles"]):
        np.testing.assert_array_equal(g, w)
    try:
        import scipy.sparse
        sparse = morsehom.rips(scipy.sparse.coo_matrix(np.triu(dist)), distance_matrix=True, cocycles=True,
                               modulus=modulus)
        for g, w in zip(got["cocycles"], sparse["cocycles"]):
            np.testing.assert_array_equal(g, w)
    except ImportError:
        pass
    triangles = [(t, max(dist[t[0], t[1]], dist[t[0], t[2]], dist[t[1], t[2]])) for t in combinations(range(len(x)), 3)]
    for (birth, death), co in zip(got["dgms"][1], got["cocycles"]):
        assert (co[:, 0] < co[:, 1]).all() and ((co[:, 2] >= 1) & (co[:, 2] < modulus)).all()
        value = {(int(i), int(j)): int(c) for i, j, c in co}
        # the birth edge is in it: the cocycle is not zero on the class it stands for
        assert any(dist[i, j] == birth for i, j in value)
        for (a, b, c), diam in triangles:
            if diam < death:
                delta = value.get((b, c), 0) - value.get((a, c), 0) + value.get((a, b), 0)
                assert delta % modulus == 0, ((a, b, c), birth, death)


# run(): the options pass to the program, and the result is what its files hold.
RUNS = [
    ("npy periodic", "npy", "npy_ring.npy", {"periodic": True}, ["--periodic"]),
    ("npy periodic per axis", "npy", "npy_ring.npy", {"periodic": [True, False]}, ["--periodic=1,0"]),
    ("cubtop periodic", "cubtop", "cubtop_annulus.txt", {"periodic": True}, ["--periodic"]),
    ("npy modulus 3", "npy", "npy_ring.npy", {"modulus": 3}, ["--modulus=3"]),
    ("simtop modulus 5", "simtop", "simtop_triangles.txt", {"modulus": 5}, ["--modulus=5"]),
    ("points modulus 3", "points", "points_rectangle.csv", {"modulus": 3}, ["--modulus=3"]),
    ("betti every", "npy", "npy_ring.npy", {"betti": "every"}, ["--betti=every"]),
    ("betti changes", "cubtop", "cubtop_annulus.txt", {"betti": "changes"}, ["--betti=changes"]),
    ("infinity -1", "npy", "npy_ring.npy", {"infinity": "-1"}, ["--infinity=-1"]),
]


@pytest.mark.parametrize("case,type_,file,kwargs,options", RUNS, ids=[r[0] for r in RUNS])
def test_run_takes_the_options(cli, tmp_path, case, type_, file, kwargs, options):
    src = tmp_path / file
    shutil.copy(EXAMPLES / file, src)
    want = run_cli(cli, type_, src, options, every_birth=False)
    got = morsehom.run(type_, EXAMPLES / file, **kwargs)
    same_dgms(got["dgms"], want["dgms"])
    np.testing.assert_array_equal(got["births"], want["births"])
    np.testing.assert_array_equal(got["betti"], want["betti"])


def test_run_locations_and_no_betti(cli, tmp_path):
    src = tmp_path / "ring.npy"
    shutil.copy(EXAMPLES / "npy_ring.npy", src)
    want = run_cli(cli, "npy", src, ["--locations"], every_birth=False)
    got = morsehom.run("npy", src, locations=True, betti="none")
    same_dgms(got["dgms"], want["dgms"])
    assert "betti" not in got and "births" not in got
    want_at = _read_locations(src.parent / (src.name + ".out"), want["dgms"], 2)
    for g, w in zip(got["locations"], want_at):
        np.testing.assert_array_equal(g, w)
    # the same as the array in memory
    for g, w in zip(morsehom.cubical(np.load(src), locations=True)["locations"], got["locations"]):
        np.testing.assert_array_equal(g, w)


# The peers: GUDHI's periodic complex and its coefficient fields, ripser-coeff.

@pytest.mark.parametrize("modulus", [2, 3, 5])
@pytest.mark.parametrize("name,array", ARRAYS[1:4], ids=IDS[1:4])
def test_periodic_and_modulus_match_gudhi(name, array, modulus):
    gudhi = pytest.importorskip("gudhi", reason="GUDHI is not installed (Debian: python3-gudhi)")
    flags = _axes_marked(array.ndim)
    for asked in ([True] * array.ndim, flags):
        cx = gudhi.PeriodicCubicalComplex(top_dimensional_cells=array, periodic_dimensions=asked)
        want = _gudhi_dgms(cx.persistence(homology_coeff_field=modulus), array.ndim + 1)
        _close(morsehom.cubical(array, periodic=asked, modulus=modulus)["dgms"], want,
               f"periodic {asked} modulus {modulus}")


@pytest.mark.parametrize("modulus", [3, 5])
def test_simplicial_modulus_matches_gudhi_on_the_projective_plane(modulus):
    """RP^2: over Z/2 a class in H1 and in H2, over an odd field none."""
    gudhi = pytest.importorskip("gudhi", reason="GUDHI is not installed (Debian: python3-gudhi)")
    tris = [[0, 1, 2], [0, 2, 3], [0, 3, 4], [0, 4, 5], [0, 1, 5], [1, 2, 4], [2, 3, 5], [1, 3, 4], [1, 3, 5],
            [2, 4, 5]]
    births = np.arange(len(tris), dtype=float)
    st = gudhi.SimplexTree()
    for t, b in zip(tris, births):
        st.insert(t, filtration=b)
    for p in (2, modulus):
        want = _gudhi_dgms(st.persistence(homology_coeff_field=p, persistence_dim_max=True), 3)
        got = morsehom.simplicial(tris, births, modulus=p)["dgms"]
        _close(got, want, f"RP^2 over Z/{p}")
    assert [len(d) for d in morsehom.simplicial(tris, births, modulus=2)["dgms"]][1:] != \
        [len(d) for d in morsehom.simplicial(tris, births, modulus=modulus)["dgms"]][1:]


@pytest.mark.skipif(shutil.which("ripser-coeff") is None,
                    reason="the ripser-coeff program is not installed (Debian: ripser)")
@pytest.mark.parametrize("modulus", [3, 5])
def test_rips_modulus_matches_ripser_coeff(tmp_path, modulus):
    x = np.random.default_rng(13).normal(size=(25, 2)).astype(np.float32).astype(np.float64)
    path = tmp_path / "points.csv"
    np.savetxt(path, x, fmt="%.9g", delimiter=",")
    out = subprocess.run(["ripser-coeff", "--format", "point-cloud", "--dim", "1", "--modulus", str(modulus),
                          str(path)], capture_output=True, text=True, check=True).stdout
    want = _parse_ripser(out, 1)
    _close(morsehom.rips(x, maxdim=1, modulus=modulus)["dgms"], want, f"rips Z/{modulus}", rtol=1e-5)


def _parse_ripser(out: str, maxdim: int) -> List[np.ndarray]:
    import re
    dgms: List[list] = [[] for _ in range(maxdim + 1)]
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


def test_rips_modulus_on_a_distance_matrix_and_sparse():
    """The three flag entry points take the field alike."""
    x = np.random.default_rng(4).random((12, 3))
    m = np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1))
    base = morsehom.rips(x, modulus=3)["dgms"]
    _close(morsehom.rips(m, distance_matrix=True, modulus=3)["dgms"], base, "dense Z/3")
    sparse = pytest.importorskip("scipy.sparse", reason="SciPy is not installed (Debian: python3-scipy)")
    _close(morsehom.rips(sparse.coo_matrix(m), distance_matrix=True, modulus=3)["dgms"], base, "sparse Z/3")
    _close(base, morsehom.rips(x)["dgms"], "Z/3 against Z/2 on points in the plane")


@pytest.mark.parametrize("engine", ["e", "s"])
def test_run_on_another_engine_gives_cycles_of_the_same_intervals(tmp_path, engine):
    """The explicit store's letters: engine a's diagram, a cycle for the same intervals, each a closed chain."""
    x = np.random.default_rng(31).random((12, 2))
    path = tmp_path / "points.csv"
    np.savetxt(path, x, fmt="%.17g", delimiter=",")
    want = morsehom.run("points", path, cycles=True)
    got = morsehom.run("points", path, engine=engine, cycles=True)
    same_dgms(got["dgms"], want["dgms"])
    for k, (mine, theirs) in enumerate(zip(got["cycles"], want["cycles"])):
        assert [c is None for c in mine] == [c is None for c in theirs], f"H{k}"
    loops = [c for c in got["cycles"][1] if c is not None]
    assert loops
    for c in loops:  # over Z/2 every vertex ends an even number of the loop's edges
        assert (np.bincount(c.ravel()) % 2 == 0).all()
