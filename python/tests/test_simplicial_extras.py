"""simplicial() with locations, cycles and a modulus, and rips() over Z/p:
against the command line's files on the same complex, and the invariants a
location and a cycle must keep."""
from __future__ import annotations

import itertools
import pathlib
import shutil
import subprocess
from typing import Dict, List, Optional, Sequence, Tuple

import numpy as np
import pytest

import morsehom
from conftest import run_cli, same_cycles, same_dgms

# The projective plane (6 vertices, 10 triangles): over Z/2 a class in H1 and
# one in H2, over an odd field neither.
RP2 = [[0, 1, 2], [0, 2, 3], [0, 3, 4], [0, 4, 5], [0, 1, 5], [1, 2, 4], [2, 3, 5], [1, 3, 4], [1, 3, 5], [2, 4, 5]]


def _random_complex(seed: int) -> Tuple[List[List[int]], List[int]]:
    """Simplices of 1 to 4 vertices on a dozen ids that are neither dense nor in
    the order first listed, each simplex's ids unsorted; births with ties."""
    rng = np.random.default_rng(seed)
    ids = rng.choice(10_000, size=12, replace=False)
    simplices = [rng.choice(ids, size=int(rng.integers(1, 5)), replace=False).tolist() for _ in range(28)]
    return simplices, rng.integers(0, 7, size=len(simplices)).tolist()


def _fixtures():
    for seed in (1, 2, 3, 4):
        yield f"random {seed}", _random_complex(seed)
    # the triangle's hole and the tetrahedron's void, filled late; ids far apart
    yield "hollow tetrahedron", ([[90, 5], [5, 1234], [1234, 90], [90, 5, 77], [5, 1234, 77], [1234, 90, 77],
                                  [90, 5, 1234], [90, 5, 1234, 77]], [0, 1, 2, 3, 3, 4, 6, 9])
    yield "projective plane", ([[3 * v + 1 for v in t] for t in RP2], list(range(len(RP2))))


FIXTURES = list(_fixtures())
IDS = [f[0] for f in FIXTURES]


def _write(path: pathlib.Path, simplices, births, cap: Optional[int] = None) -> List[int]:
    """An nmfsimtop file (one coordinate per point: vertex v is the point (v));
    returns the ids in the order the file first gives them, as the command
    line numbers its vertices."""
    lines = ["1"] + ([str(cap)] if cap is not None else [])
    seen: Dict[int, None] = {}
    for s, b in zip(simplices, births):
        lines.append(" ".join([str(len(s) - 1)] + [str(v) for v in s] + [str(b)]))
        seen.update((v, None) for v in s)
    path.write_text("\n".join(lines) + "\n")
    return list(seen)


def _named(names: List[int], part: str) -> List[int]:
    return sorted(names[int(x)] for x in part.split())


def _cli_locations(base: pathlib.Path, dgms, names: List[int]) -> List[np.ndarray]:
    """NAME_k_locations.txt, "b.. ; d..", by the caller's ids: rows of 2k + 3, -1 where it never dies."""
    out = []
    for k in range(len(dgms)):
        rows = []
        for line in (base.parent / f"{base.name}_{k}_locations.txt").read_text().splitlines():
            born, _, dies = line.partition(";")
            rows.append(_named(names, born) + (_named(names, dies) if dies.strip() else [-1] * (k + 2)))
        out.append(np.array(rows, dtype=np.int64).reshape(-1, 2 * k + 3))
    return out


def _renamed(names: List[int], simplex: Sequence[int], coef: Optional[int], p: int) -> List[int]:
    """A simplex by the caller's ids, increasing; its coefficient (if any) last, negated where the sort is odd."""
    x = [names[v] for v in simplex]
    odd = sum(x[b] < x[a] for a in range(len(x)) for b in range(a + 1, len(x))) % 2
    return sorted(x) + ([] if coef is None else [(p - coef) % p if odd else coef])


def _cli_cycles(base: pathlib.Path, dgms, names: List[int], p: int = 2) -> List[List[Optional[np.ndarray]]]:
    """NAME_k_cycles.txt aligned with the intervals, simplices by the caller's ids, rows sorted;
    over Z/p each line's simplex ends with its coefficient."""
    out: List[List[Optional[np.ndarray]]] = []
    for k, d in enumerate(dgms):
        row: List[Optional[np.ndarray]] = [None] * len(d)
        i = 0
        for line in (base.parent / f"{base.name}_{k}_cycles.txt").read_text().splitlines():
            b, e, *cells = line.split()
            while not (float(b) == d[i, 0] and float(e) == d[i, 1]):
                i += 1
            fields = [[int(x) for x in c.split(",")] for c in cells]
            rows = sorted(_renamed(names, f[: k + 1], f[k + 1] if p > 2 else None, p) for f in fields)
            row[i] = np.array(rows, dtype=np.int64).reshape(len(rows), k + 1 + (p > 2))
            i += 1
        out.append(row)
    return out


def _same_locations(got, want) -> None:
    assert len(got) == len(want)
    for k, (g, w) in enumerate(zip(got, want)):
        assert g.dtype == np.int64
        np.testing.assert_array_equal(g, w, err_msg=f"H{k}")


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("modulus", [2, 3])
@pytest.mark.parametrize("kwargs,options", [({"cycles": True}, ["--cycles"]), ({"cycles": 2}, ["--cycles=2"])],
                         ids=["every cycle", "two longest"])
@pytest.mark.parametrize("name,fixture", FIXTURES, ids=IDS)
def test_locations_and_cycles_match_the_files(cli, tmp_path, name, fixture, kwargs, options, modulus, threads):
    simplices, births = fixture
    path = tmp_path / "complex.txt"
    names = _write(path, simplices, births)
    want = run_cli(cli, "nmfsimtop", path, ["--locations", f"--modulus={modulus}", *options])
    got = morsehom.simplicial(simplices, births, locations=True, modulus=modulus, threads=threads, **kwargs)
    same_dgms(got["dgms"], want["dgms"])
    base = path.parent / (path.name + ".out")
    _same_locations(got["locations"], _cli_locations(base, want["dgms"], names))
    same_cycles(got["cycles"], _cli_cycles(base, want["dgms"], names, modulus))


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("name,fixture", FIXTURES, ids=IDS)
def test_over_z3_matches_the_files(cli, tmp_path, name, fixture, threads):
    simplices, births = fixture
    path = tmp_path / "complex.txt"
    names = _write(path, simplices, births)
    want = run_cli(cli, "nmfsimtop", path, ["--locations", "--modulus=3"])
    got = morsehom.simplicial(simplices, births, locations=True, modulus=3, threads=threads, betti=True)
    same_dgms(got["dgms"], want["dgms"])
    np.testing.assert_array_equal(got["betti"], want["betti"])
    _same_locations(got["locations"], _cli_locations(path.parent / (path.name + ".out"), want["dgms"], names))


@pytest.mark.parametrize("maxdim", [0, 1])
@pytest.mark.parametrize("name,fixture", FIXTURES[-2:], ids=IDS[-2:])
def test_maxdim_keeps_the_dimensions_below_as_a_capped_file(cli, tmp_path, name, fixture, maxdim):
    """Built to maxdim + 1: H0 .. H(maxdim) those of the complex capped there, nothing above."""
    simplices, births = fixture
    path = tmp_path / "complex.txt"
    names = _write(path, simplices, births, cap=maxdim + 1)
    want = run_cli(cli, "nmfsimtop_capped", path, ["--locations", "--cycles"])
    got = morsehom.simplicial(simplices, births, maxdim=maxdim, locations=True, cycles=True)
    assert len(got["dgms"]) == len(got["locations"]) == len(got["cycles"]) == maxdim + 1
    same_dgms(got["dgms"], want["dgms"][: maxdim + 1])
    base = path.parent / (path.name + ".out")
    _same_locations(got["locations"], _cli_locations(base, want["dgms"], names)[: maxdim + 1])
    same_cycles(got["cycles"], _cli_cycles(base, want["dgms"], names)[: maxdim + 1])


def _births(simplices, births):
    """The birth of every face: the least of the listed simplices it lies in."""
    out: Dict[frozenset, float] = {}
    for s, b in zip(simplices, births):
        for k in range(1, len(s) + 1):
            for f in itertools.combinations(sorted(set(s)), k):
                key = frozenset(f)
                out[key] = min(out.get(key, np.inf), b)
    return out


def _chain(rows: np.ndarray, p: int) -> Dict[Tuple[int, ...], int]:
    """A cycle's rows as {simplex: coefficient}: over Z/2 every coefficient 1, above it the last column."""
    k = rows.shape[1] - (p > 2)
    return {tuple(r[:k]): (int(r[k]) if p > 2 else 1) for r in rows.tolist()}


def _boundary(chain: Dict[Tuple[int, ...], int], p: int) -> Dict[Tuple[int, ...], int]:
    """The boundary over Z/p of a chain of increasing simplices, the zero terms left out."""
    faces: Dict[Tuple[int, ...], int] = {}
    for s, c in chain.items():
        for i in range(len(s)):
            f = s[:i] + s[i + 1:]
            faces[f] = (faces.get(f, 0) + (c if i % 2 == 0 else -c)) % p
    return {f: n for f, n in faces.items() if n}


def _bounds(chain: Dict[Tuple[int, ...], int], born: Dict[frozenset, float], by: float, strictly: bool, p: int) -> bool:
    """Whether the k-chain is, over Z/p, the boundary of (k + 1)-simplices born by `by` (before it: strictly)."""
    k = len(next(iter(chain))) - 1
    index: Dict[Tuple[int, ...], int] = {}
    basis: Dict[int, Dict[int, int]] = {}  # pivot (largest index) -> vector with 1 there

    def reduced(v: Dict[int, int]) -> Dict[int, int]:
        while v:
            top = max(v)
            if top not in basis:
                inv = pow(v[top], p - 2, p)
                return {i: c * inv % p for i, c in v.items()}
            m = v[top]
            for i, c in basis[top].items():
                v[i] = (v.get(i, 0) - m * c) % p
                if v[i] == 0:
                    del v[i]
        return v

    for s, b in born.items():
        if len(s) != k + 2 or (b >= by if strictly else b > by):
            continue
        t = tuple(sorted(s))
        v: Dict[int, int] = {}
        for i in range(len(t)):
            j = index.setdefault(t[:i] + t[i + 1:], len(index))
            v[j] = (v.get(j, 0) + (1 if i % 2 == 0 else -1)) % p
        v = reduced({i: c for i, c in v.items() if c})
        if v:
            basis[max(v)] = v
    target = {index.setdefault(s, len(index)): c % p for s, c in chain.items() if c % p}
    return not reduced(target)


@pytest.mark.parametrize("modulus", [2, 3])
@pytest.mark.parametrize("name,fixture", FIXTURES, ids=IDS)
def test_a_location_is_a_simplex_born_at_the_value_it_gives(name, fixture, modulus):
    simplices, births = fixture
    born = _births(simplices, births)
    got = morsehom.simplicial(simplices, births, locations=True, modulus=modulus)
    for k, (d, at) in enumerate(zip(got["dgms"], got["locations"])):
        assert at.shape == (len(d), 2 * k + 3)
        for (b, e), row in zip(d, at):
            first, then = row[: k + 1], row[k + 1:]
            assert list(first) == sorted(set(first)) and born[frozenset(first.tolist())] == b
            if np.isinf(e):
                assert (then == -1).all()
            else:
                assert list(then) == sorted(set(then)) and born[frozenset(then.tolist())] == e


@pytest.mark.parametrize("modulus", [2, 3, 5])
@pytest.mark.parametrize("name,fixture", FIXTURES, ids=IDS)
def test_a_cycle_is_born_by_its_birth_and_bounds_at_its_death(name, fixture, modulus):
    """Zero boundary over the field, its simplices in the complex by the birth (one
    born then), a boundary at the death and not before."""
    simplices, births = fixture
    born = _births(simplices, births)
    got = morsehom.simplicial(simplices, births, cycles=True, modulus=modulus)
    found = 0
    for k, (d, cycles) in enumerate(zip(got["dgms"], got["cycles"])):
        assert len(cycles) == len(d)
        for (b, e), rows in zip(d, cycles):
            assert (rows is None) == bool(np.isinf(e))
            if rows is None:
                continue
            found += k > 0
            assert rows.shape[1] == k + 1 + (modulus > 2) and len(rows) > 0
            simplex = rows[:, : k + 1]
            assert [list(r) for r in simplex] == sorted(sorted(set(r.tolist())) for r in simplex)
            if modulus > 2:
                assert ((rows[:, -1] >= 1) & (rows[:, -1] < modulus)).all()
            assert max(born[frozenset(r.tolist())] for r in simplex) == b
            chain = _chain(rows, modulus)
            if k == 0:
                assert len(rows) == 2  # the class's vertex and the elder class's
                assert sum(chain.values()) % modulus == 0
                continue
            assert _boundary(chain, modulus) == {}, (k, b, e)
            assert _bounds(chain, born, e, False, modulus), (k, b, e)
            assert not _bounds(chain, born, e, True, modulus), (k, b, e)
    if name in ("hollow tetrahedron", "projective plane"):
        assert found > 0


def test_vertex_ids_only_name_the_vertices():
    """The same complex under other ids, listed alike: the same results, renamed."""
    simplices, births = _random_complex(5)
    ids = sorted({v for s in simplices for v in s})
    rename = {v: int(w) for v, w in zip(ids, np.random.default_rng(0).permutation(len(ids)) * 1000 + 3)}
    rename[-1] = -1

    def renamed(rows: np.ndarray) -> List[List[int]]:
        k = rows.shape[1]
        return sorted(sorted(rename[v] for v in r) for r in rows.tolist()) if k else []

    a = morsehom.simplicial(simplices, births, locations=True, cycles=True)
    b = morsehom.simplicial([[rename[v] for v in s] for s in simplices], births, locations=True, cycles=True)
    same_dgms(b["dgms"], a["dgms"])
    for k, (x, y) in enumerate(zip(a["locations"], b["locations"])):
        for u, w in zip(x.tolist(), y.tolist()):
            assert sorted(rename[v] for v in u[: k + 1]) == w[: k + 1]
            assert sorted(rename[v] for v in u[k + 1:]) == sorted(w[k + 1:])
    for x, y in zip(a["cycles"], b["cycles"]):
        assert [None if c is None else renamed(c) for c in x] == [None if c is None else c.tolist() for c in y]


@pytest.mark.parametrize("seed", [6, 7])
def test_real_births_give_the_same_answer_ranked_or_as_values(seed):
    """The store keeps ranks of the births, or (choosing the K longest cycles)
    the births themselves: the same intervals, Betti rows and cycles, the
    values given back exactly (negative, -0 and 0, ties, far apart)."""
    simplices, _ = _random_complex(seed)
    rng = np.random.default_rng(seed)
    births = np.round(rng.normal(size=len(simplices)), 1) * np.array([1, 1e-300, 1e300, 1])[rng.integers(0, 4, len(simplices))]
    births[:3] = [0.0, -0.0, -0.0]
    ranked = morsehom.simplicial(simplices, births, cycles=True, betti=True)
    longest = morsehom.simplicial(simplices, births, cycles=len(simplices), betti=True)
    same_dgms(ranked["dgms"], longest["dgms"])
    np.testing.assert_array_equal(ranked["births"], longest["births"])
    np.testing.assert_array_equal(ranked["betti"], longest["betti"])
    same_cycles(ranked["cycles"], longest["cycles"])
    values = set((births + 0.0).tolist())
    assert set(ranked["births"].tolist()) <= values
    assert all(v in values for d in ranked["dgms"] for v in d[np.isfinite(d)].tolist())
    assert any(len(d) for d in ranked["dgms"][1:])


def _cloud(seed: int, n: int) -> np.ndarray:
    """A noisy circle and a blob: holes that live and short ones that die."""
    rng = np.random.default_rng(seed)
    t = rng.random(n // 2) * 2 * np.pi
    ring = np.column_stack([np.cos(t), np.sin(t), 0.1 * rng.normal(size=t.size)])
    return np.vstack([ring, rng.normal(scale=0.4, size=(n - t.size, 3)) + [2.5, 0, 0]])


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("maxdim,threshold", [(1, None), (2, None), (1, 0.8)])
@pytest.mark.parametrize("modulus", [3, 5])
def test_rips_over_zp_matches_the_points_files(cli, tmp_path, modulus, maxdim, threshold, threads):
    x = _cloud(modulus + maxdim, 26)
    path = tmp_path / "points.csv"
    np.savetxt(path, x, fmt="%.17g", delimiter=",")
    options = [f"--modulus={modulus}", f"--dim={maxdim}", "--locations"] + \
        ([f"--threshold={threshold}"] if threshold else [])
    want = run_cli(cli, "points", path, options, every_birth=False)
    got = morsehom.rips(x, maxdim=maxdim, threshold=threshold, modulus=modulus, locations=True, threads=threads)
    same_dgms(got["dgms"], want["dgms"])
    base = path.parent / (path.name + ".out")
    names = list(range(len(x)))
    _same_locations(got["locations"], _cli_locations(base, want["dgms"], names))
    # and beside the co-cycles, the same intervals and locations
    both = morsehom.rips(x, maxdim=maxdim, threshold=threshold, modulus=modulus, locations=True, cocycles=True)
    same_dgms(both["dgms"], got["dgms"])
    _same_locations(both["locations"], got["locations"])


@pytest.mark.skipif(shutil.which("ripser-coeff") is None,
                    reason="the ripser-coeff program is not installed (Debian: ripser)")
def test_rips_over_z3_matches_ripser_coeff_on_a_distance_matrix(tmp_path):
    """H0 .. H2 of a lower-triangular distance matrix, ties and all."""
    x = _cloud(9, 30)
    m = np.round(np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1)), 1)
    path = tmp_path / "lower.txt"
    path.write_text("\n".join(",".join(f"{m[i, j]:g}" for j in range(i)) for i in range(1, len(m))) + "\n")
    out = subprocess.run(["ripser-coeff", "--format", "lower-distance", "--dim", "2", "--modulus", "3", str(path)],
                         capture_output=True, text=True, check=True).stdout
    want: List[list] = [[], [], []]
    k = -1
    for line in out.splitlines():
        if line.startswith("persistence intervals in dim"):
            k = int(line.split()[-1].rstrip(":"))
        elif line.strip().startswith("[") and k >= 0:
            b, e = line.strip()[1:-1].split(",")
            want[k].append((float(b), float(e) if e.strip() else np.inf))
    got = morsehom.rips(m, distance_matrix=True, maxdim=2, modulus=3)["dgms"]
    for k in range(3):
        g = sorted(map(tuple, got[k].tolist()))
        w = sorted((b, e) for b, e in want[k] if b != e)
        assert g == w, f"H{k}"
