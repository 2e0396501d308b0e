"""cycles on periodic grids: the command line's _k_cycles.txt files on the same array, and
each cycle a cycle of the wrapped lattice (zero boundary with faces taken modulo 2 * extent
along a wrapped axis), in the complex by its birth."""
from __future__ import annotations

import numpy as np
import pytest

import morsehom
from conftest import run_cli, same_cycles, same_dgms
from test_options import ARRAYS, IDS, _axes_marked, _npy, _periodic_option, _read_cycles


def _with_one_cube(array: np.ndarray) -> np.ndarray:
    """An axis of one value in front: wrapped, the grid times a circle."""
    return array[np.newaxis]


CASES = [({"cycles": True}, []), ({"cycles": 2}, ["--cycles=2"]),
         ({"cycles": True, "vertices": True}, ["--vertices"]),
         ({"cycles": True, "superlevel": True, "threshold": 0.3}, ["--superlevel", "--threshold=0.3"]),
         ({"cycles": True, "modulus": 3}, ["--modulus=3"]),
         ({"cycles": True, "vertices": True, "modulus": 5}, ["--vertices", "--modulus=5"])]
CASE_IDS = ["every", "two longest", "vertices", "superlevel threshold", "Z/3", "vertices Z/5"]


@pytest.mark.parametrize("kwargs,options", CASES, ids=CASE_IDS)
@pytest.mark.parametrize("every_axis", [True, False], ids=["every axis", "first axis"])
@pytest.mark.parametrize("name,array", ARRAYS[:6], ids=IDS[:6])
def test_periodic_cycles_match_the_cycles_files(cli, tmp_path, name, array, kwargs, options, every_axis):
    flags = [True] * array.ndim if every_axis else _axes_marked(array.ndim)
    path = _npy(tmp_path, array)
    cycles = ["--cycles"] if kwargs["cycles"] is True else []
    want = run_cli(cli, "npy", path, cycles + options + [_periodic_option(flags)])
    got = morsehom.cubical(array, periodic=flags, **kwargs)
    same_dgms(got["dgms"], want["dgms"])
    same_cycles(got["cycles"], _read_cycles(path.parent / (path.name + ".out"), want["dgms"]))
    same_cycles(morsehom.run("npy", path, periodic=flags, **kwargs)["cycles"], got["cycles"])
    plain = morsehom.cubical(array, periodic=flags, **{k: v for k, v in kwargs.items() if k != "cycles"})
    same_dgms(got["dgms"], plain["dgms"])  # the intervals of the run without cycles


def _boundary(cells: np.ndarray, size: np.ndarray, wraps: np.ndarray, coefficients, p: int) -> dict:
    """The faces of a chain on the lattice of `size` positions per axis, each with its coefficient
    mod p: across axis a, (-1)^(the cell's extent axes before a), negated at the low end; along a
    wrapped axis the last cells' upper faces are at position 0."""
    faces: dict = {}
    for i, c in enumerate(cells):
        l = 1 if coefficients is None else int(coefficients[i])
        sign = 1
        for a in np.flatnonzero(c % 2 == 1):
            for side in (-1, 1):
                f = c.copy()
                f[a] += side
                if wraps[a]:
                    f[a] %= size[a]
                assert 0 <= f[a] < size[a]
                faces[tuple(f)] = (faces.get(tuple(f), 0) + side * sign * l) % p
            sign = -sign
    return {f: n for f, n in faces.items() if n}


def _born(array: np.ndarray, wraps: np.ndarray, cell: np.ndarray) -> float:
    """A top-cube grid's cell birth: the least of the top cubes around it, modulo the extents."""
    ranges = [[x // 2] if x % 2 else sorted({i % n if w else i for i in (x // 2 - 1, x // 2) if w or 0 <= i < n})
              for x, n, w in zip(cell, array.shape, wraps)]
    return min(array[idx] for idx in np.ndindex(*[len(r) for r in ranges])
               for idx in [tuple(r[j] for r, j in zip(ranges, idx))])


@pytest.mark.parametrize("p", [2, 3])
@pytest.mark.parametrize("circle", [False, True], ids=["", "times a circle"])
@pytest.mark.parametrize("name,array", ARRAYS[:5], ids=IDS[:5])
def test_a_periodic_cycle_is_a_cycle_born_by_its_birth(name, array, p, circle):
    """Zero boundary on the wrapped lattice, every cell of dimension k in the complex by the birth
    and one at it; None for a class that never dies (a torus has them in every dimension)."""
    if circle:
        if array.ndim == 4:
            pytest.skip("five axes")
        array = _with_one_cube(array)
    wraps = np.array([True] * array.ndim)
    if array.ndim > 1:
        wraps[-1] = False
    got = morsehom.cubical(array, periodic=list(wraps), cycles=True, modulus=p)
    size = np.where(wraps, 2 * np.array(array.shape), 2 * np.array(array.shape) + 1)
    never = 0
    for k, (d, cycles) in enumerate(zip(got["dgms"], got["cycles"])):
        assert len(cycles) == len(d)
        for (birth, death), cells in zip(d, cycles):
            assert (cells is None) == bool(np.isinf(death))
            if cells is None:
                never += 1
                continue
            coefficients = None
            if p > 2:
                cells, coefficients = cells[:, :-1], cells[:, -1]
                assert ((coefficients >= 1) & (coefficients < p)).all()
            assert cells.shape[1] == array.ndim and len(cells) > 0
            assert ((cells % 2 == 1).sum(axis=1) == k).all()
            assert ((cells >= 0) & (cells < size)).all()
            if k == 0:
                assert len(cells) == 2 and (coefficients is None or sum(coefficients) % p == 0)
            assert _boundary(cells, size, wraps, coefficients, p) == {}, (k, birth, death)
            assert max(_born(array, wraps, c) for c in cells) == birth
    assert never >= 1
