"""Shared helpers: the command line on the same input, its result files read back."""
from __future__ import annotations

import os
import pathlib
import subprocess
from typing import List, Sequence

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = pathlib.Path(os.environ.get("MORSEHOM_EXAMPLES", ROOT / "examples"))


def _binary() -> str | None:
    given = os.environ.get("MORSEHOM_BIN")
    if given:
        return given
    for candidate in (ROOT / "build" / "morsehom",):
        if candidate.exists():
            return str(candidate)
    return None


@pytest.fixture(scope="session")
def cli() -> str:
    b = _binary()
    if b is None:
        pytest.skip("the morsehom program is not built (set MORSEHOM_BIN)")
    return b


def read_results(base: pathlib.Path) -> dict:
    """The result files of a run as {"dgms": [...], "births": ..., "betti": ...}."""
    births, table = [], []
    for line in (base.parent / (base.name + "_betti.txt")).read_text().splitlines():
        if line.strip():
            t, *b = line.split()
            births.append(float(t))
            table.append([int(x) for x in b])
    minus_one_is_birth = -1.0 in births
    dgms: List[np.ndarray] = []
    k = 0
    while (base.parent / f"{base.name}_{k}.txt").exists():
        rows = []
        for line in (base.parent / f"{base.name}_{k}.txt").read_text().splitlines():
            b, d = line.split()
            never = d == "inf" or (d == "-1" and not minus_one_is_birth)
            rows.append((float(b), np.inf if never else float(d)))
        dgms.append(np.array(rows, dtype=float).reshape(-1, 2))
        k += 1
    return {"dgms": dgms, "births": np.array(births), "betti": np.array(table, dtype=np.int64).reshape(len(births), -1)}


def run_cli(binary: str, input_type: str, path: pathlib.Path, options: Sequence[str] = (), extra: Sequence[str] = (),
            every_birth: bool = True) -> dict:
    base = path.parent / (path.name + ".out")
    # every birth in the Betti file, as the array functions return them
    rows = ["--betti", "every"] if every_birth else []
    done = subprocess.run([binary, input_type, str(path), *extra, str(base), *options, *rows],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    assert done.returncode == 0, done.stderr
    return read_results(base)


def same_dgms(got: Sequence[np.ndarray], want: Sequence[np.ndarray]) -> None:
    """The same intervals in the same order, dimension by dimension, exactly."""
    assert len(got) == len(want), (len(got), len(want))
    for k, (g, w) in enumerate(zip(got, want)):
        assert g.shape == w.shape, f"H{k}: {g.shape} != {w.shape}"
        assert g.dtype == np.float64
        np.testing.assert_array_equal(g, w, err_msg=f"H{k}")


def same_cycles(got, want) -> None:
    """The same int64 cycle arrays (None where an interval has none), interval by interval."""
    assert len(got) == len(want)
    for k, (g, w) in enumerate(zip(got, want)):
        assert len(g) == len(w), k
        for i, (x, y) in enumerate(zip(g, w)):
            assert (x is None) == (y is None), (k, i)
            if x is not None:
                assert x.dtype == np.int64
                np.testing.assert_array_equal(x, y, err_msg=f"H{k} interval {i}")
