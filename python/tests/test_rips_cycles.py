"""rips(cycles=): the NAME_k_cycles.txt files of the command line on the same points, and cycles
that are cycles (zero boundary over Z/p, born by the birth)."""
from __future__ import annotations

import itertools
import pathlib
from typing import List, Optional

import numpy as np
import pytest

import morsehom
from conftest import run_cli, same_cycles, same_dgms


def _cloud(seed: int, n: int) -> np.ndarray:
    """A noisy circle and a blob, on a coarse grid so that distances tie."""
    rng = np.random.default_rng(seed)
    t = rng.random(n // 2) * 2 * np.pi
    ring = np.column_stack([np.cos(t), np.sin(t), 0.1 * rng.normal(size=t.size)])
    x = np.vstack([ring, rng.normal(scale=0.4, size=(n - t.size, 3)) + [2.5, 0, 0]])
    return np.round(x * 8) / 8


def _file_cycles(base: pathlib.Path, dgms, p: int) -> List[List[Optional[np.ndarray]]]:
    """NAME_k_cycles.txt aligned with the intervals: its lines as rows, the coefficient last over Z/p."""
    out: List[List[Optional[np.ndarray]]] = []
    for k, d in enumerate(dgms):
        row: List[Optional[np.ndarray]] = [None] * len(d)
        i = 0
        for line in (base.parent / f"{base.name}_{k}_cycles.txt").read_text().splitlines():
            b, e, *cells = line.split()
            while not (float(b) == d[i, 0] and float(e) == d[i, 1]):
                i += 1
            rows = [[int(x) for x in c.split(",")] for c in cells]
            row[i] = np.array(rows, dtype=np.int64).reshape(len(rows), k + 1 + (p > 2))
            i += 1
        out.append(row)
    return out


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("modulus", [2, 3])
@pytest.mark.parametrize("maxdim,threshold,cycles,options", [
    (1, None, True, ["--cycles"]),
    (2, None, 3, ["--cycles=3"]),
    (1, 0.9, True, ["--cycles"]),
], ids=["every cycle", "three longest, H2", "threshold"])
def test_points_match_the_cycle_files(cli, tmp_path, maxdim, threshold, cycles, options, modulus, threads):
    x = _cloud(maxdim + modulus, 30)
    path = tmp_path / "points.csv"
    np.savetxt(path, x, fmt="%.17g", delimiter=",")
    cli_options = [f"--modulus={modulus}", f"--dim={maxdim}", *options] + \
        ([f"--threshold={threshold}"] if threshold else [])
    want = run_cli(cli, "points", path, cli_options, every_birth=False)
    got = morsehom.rips(x, maxdim=maxdim, threshold=threshold, modulus=modulus, cycles=cycles, threads=threads)
    same_dgms(got["dgms"], want["dgms"])
    files = _file_cycles(path.parent / (path.name + ".out"), want["dgms"], modulus)
    same_cycles(got["cycles"], files)
    assert any(c is not None for c in got["cycles"][1])
    # the same from the library's run() of the command line, and beside the co-cycles and locations
    ran = morsehom.run("points", path, maxdim=maxdim, threshold=threshold, modulus=modulus, cycles=cycles)
    same_cycles(ran["cycles"][: maxdim + 1], files)
    both = morsehom.rips(x, maxdim=maxdim, threshold=threshold, modulus=modulus, cycles=cycles, cocycles=True,
                         locations=True, threads=threads)
    same_cycles(both["cycles"], files)
    alone = morsehom.rips(x, maxdim=maxdim, threshold=threshold, modulus=modulus, cocycles=True, threads=threads)
    assert len(both["cocycles"]) == len(alone["cocycles"])
    for a, b in zip(both["cocycles"], alone["cocycles"]):
        np.testing.assert_array_equal(a, b)


@pytest.mark.parametrize("modulus", [2, 3])
def test_a_distance_matrix_matches_the_distance_files(cli, tmp_path, modulus):
    x = _cloud(7, 24)
    m = np.sqrt(((x[:, None] - x[None]) ** 2).sum(-1))
    path = tmp_path / "distance.txt"
    np.savetxt(path, m, fmt="%.17g")
    want = run_cli(cli, "distance", path, [f"--modulus={modulus}", "--dim=2", "--cycles"], every_birth=False)
    got = morsehom.rips(m, distance_matrix=True, maxdim=2, modulus=modulus, cycles=True)
    same_dgms(got["dgms"], want["dgms"])
    same_cycles(got["cycles"], _file_cycles(path.parent / (path.name + ".out"), want["dgms"], modulus))


def _edge_length(x: np.ndarray, simplex) -> float:
    return max((float(np.sqrt(((x[a] - x[b]) ** 2).sum())) for a, b in itertools.combinations(simplex, 2)),
               default=0.0)


@pytest.mark.parametrize("modulus", [2, 5])
def test_a_cycle_has_no_boundary_and_is_born_by_its_birth(modulus):
    x = _cloud(11, 28)
    got = morsehom.rips(x, maxdim=2, modulus=modulus, cycles=True)
    for k in (1, 2):
        for (birth, _), rows in zip(got["dgms"][k], got["cycles"][k]):
            if rows is None:
                continue
            assert rows.shape[1] == k + 1 + (modulus > 2)
            boundary: dict = {}
            for r in rows.tolist():
                simplex, c = r[: k + 1], (r[k + 1] if modulus > 2 else 1)
                assert simplex == sorted(simplex) and 0 < c < modulus
                assert _edge_length(x, simplex) <= birth
                for i in range(k + 1):
                    face = tuple(simplex[:i] + simplex[i + 1:])
                    boundary[face] = (boundary.get(face, 0) + (-1) ** i * c) % modulus
            assert not any(boundary.values()), f"H{k} birth {birth}"
    # H0: the class's vertex and the elder one's root, a boundary of a path of edges
    for rows in got["cycles"][0]:
        if rows is not None:
            assert rows.shape == (2, 1 + (modulus > 2))


def test_cycles_takes_true_or_a_count():
    x = _cloud(1, 10)
    for bad in (0, -2, 1.5, "all"):
        with pytest.raises(ValueError, match="cycles takes True or a whole number"):
            morsehom.rips(x, cycles=bad)
    assert "cycles" not in morsehom.rips(x, cycles=False) and "cycles" not in morsehom.rips(x)
