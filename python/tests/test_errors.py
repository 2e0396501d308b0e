"""Bad input raises ValueError with the program's message, too large a complex
MemoryError, a missing file FileNotFoundError; never a crash."""
from __future__ import annotations

import os
import subprocess
import sys

import numpy as np
import pytest

import morsehom
from conftest import EXAMPLES

SQUARE = np.eye(3)

BAD = [
    ("five axes", lambda: morsehom.cubical(np.zeros((2, 2, 2, 2, 2))), "5 axes"),
    ("an empty axis", lambda: morsehom.cubical(np.zeros((3, 0))), "empty"),
    ("-inf", lambda: morsehom.cubical(np.array([1.0, -np.inf])), "value 1 is -inf"),
    ("strings", lambda: morsehom.cubical(np.array(["a", "b"])), "dtype"),
    ("a NaN threshold on a grid", lambda: morsehom.cubical(SQUARE, threshold=np.nan), "threshold"),
    ("a threshold not a number", lambda: morsehom.cubical(SQUARE, threshold="high"), "threshold"),
    ("superlevel on a type without it", lambda: morsehom.run("points", EXAMPLES / "points_rectangle.csv", superlevel=True), "--superlevel"),
    ("-inf in a superlevel run", lambda: morsehom.cubical(np.array([1.0, -np.inf]), superlevel=True), "value 1 is -inf"),
    ("modulus 4", lambda: morsehom.cubical(SQUARE, modulus=4), "modulus takes a prime below 65536, not 4"),
    ("modulus 1 on rips", lambda: morsehom.rips(SQUARE, modulus=1), "modulus takes a prime below 65536"),
    ("modulus 65537", lambda: morsehom.simplicial([[0, 1]], [0], modulus=65537), "modulus takes a prime below 65536"),
    ("modulus not a number", lambda: morsehom.cubical(SQUARE, modulus="3"), "modulus takes a prime"),
    ("modulus 9 on run", lambda: morsehom.run("npy", EXAMPLES / "npy_ring.npy", modulus=9), "prime"),
    ("periodic of the wrong length", lambda: morsehom.cubical(SQUARE, periodic=[True, False, True]),
     "periodic names 3 axes, the grid has 2"),
    ("periodic not bools", lambda: morsehom.cubical(SQUARE, periodic=[2, 0]), "periodic takes True or a bool per axis"),
    ("periodic on run of the wrong length", lambda: morsehom.run("npy", EXAMPLES / "npy_ring.npy", periodic=[1, 0, 1]),
     "--periodic names 3 axes"),
    ("periodic on a type without it", lambda: morsehom.run("points", EXAMPLES / "points_rectangle.csv", periodic=True),
     "--periodic"),
    ("cycles of none", lambda: morsehom.cubical(SQUARE, cycles=0), "cycles takes True or a whole number"),
    ("betti rows unknown", lambda: morsehom.run("npy", EXAMPLES / "npy_ring.npy", betti="some"), "betti takes"),
    ("infinity marker unknown", lambda: morsehom.run("npy", EXAMPLES / "npy_ring.npy", infinity="0"), "infinity takes"),
    ("too many threads", lambda: morsehom.rips(SQUARE, threads=1025), "threads takes a whole number from 1 to 1024"),
    ("negative threads", lambda: morsehom.cubical(SQUARE, threads=-1), "threads"),
    ("threads beyond a C int", lambda: morsehom.simplicial([[0, 1]], [0], threads=10**12), "threads"),
    ("threads not a whole number", lambda: morsehom.cubical(SQUARE, threads=2.5), "threads"),
    ("threads on run beyond the range", lambda: morsehom.run("npy", EXAMPLES / "npy_ring.npy", threads=5000), "threads"),
    ("no points", lambda: morsehom.rips(), "points"),
    ("points of one axis", lambda: morsehom.rips(np.zeros(4)), "2-axis"),
    ("a NaN coordinate", lambda: morsehom.rips(np.array([[0.0, np.nan], [1, 1]])), "finite"),
    ("a negative maxdim", lambda: morsehom.rips(SQUARE, maxdim=-1), "maxdim"),
    ("a negative threshold", lambda: morsehom.rips(SQUARE, threshold=-1), "threshold"),
    ("a matrix not square", lambda: morsehom.rips(np.zeros((2, 3)), distance_matrix=True), "not square"),
    ("a diagonal not 0", lambda: morsehom.rips(np.ones((2, 2)), distance_matrix=True), "diagonal"),
    ("a matrix not symmetric", lambda: morsehom.rips(np.array([[0, 1], [2, 0.0]]), distance_matrix=True), "symmetric"),
    ("a negative distance", lambda: morsehom.rips(np.array([[0, -1], [-1, 0.0]]), distance_matrix=True), "negative"),
    ("a NaN distance", lambda: morsehom.rips(np.array([[0, np.nan], [np.nan, 0.0]]), distance_matrix=True), "nan"),
    ("births and simplices differ", lambda: morsehom.simplicial([[0, 1]], [1, 2]), "one birth per simplex"),
    ("a negative vertex", lambda: morsehom.simplicial([[0, -1]], [1]), "negative"),
    ("a simplex without vertices", lambda: morsehom.simplicial([[0], []], [1, 1]), "no vertices"),
    ("a NaN birth", lambda: morsehom.simplicial([[0, 1]], [np.nan]), "birth"),
    ("real vertex ids", lambda: morsehom.simplicial([[0.5, 1]], [0]), "integers"),
    ("an unknown input type", lambda: morsehom.run("nosuch", EXAMPLES / "npy_ring.npy"), "input types are"),
    ("bogus data", lambda: morsehom.run("npy", EXAMPLES / "cubtop_annulus.txt"), "bogus data"),
    ("an option the type does not take", lambda: morsehom.run("scubtop", EXAMPLES / "scubtop_squares.txt", maxdim=1), "--dim"),
    ("ricci without edges", lambda: morsehom.run("ricci", EXAMPLES / "ricci_tetrahedron.txt"), "edge"),
]


@pytest.mark.parametrize("case,call,says", BAD, ids=[b[0] for b in BAD])
def test_bad_input_raises_value_error(case, call, says):
    with pytest.raises(ValueError) as e:
        call()
    assert says in str(e.value)


# The package's refusal and the command line's for the same option on the
# same array: one message, the command line's dashes and quotes aside.
SAME_MESSAGE = [
    ("a modulus not prime", {"modulus": 4}, ["--modulus=4"]),
    ("a modulus too large", {"modulus": 65537}, ["--modulus=65537"]),
    ("periodic of three axes on two", {"periodic": [True, False, True]}, ["--periodic=1,0,1"]),
]


@pytest.mark.parametrize("case,kwargs,options", SAME_MESSAGE, ids=[c[0] for c in SAME_MESSAGE])
def test_the_refusal_is_the_programs(cli, tmp_path, case, kwargs, options):
    path = tmp_path / "square.npy"
    np.save(path, SQUARE)
    done = subprocess.run([cli, "npy", str(path), str(tmp_path / "out"), *options], capture_output=True, text=True)
    assert done.returncode in (253, 255), done
    with pytest.raises(ValueError) as e:
        morsehom.cubical(SQUARE, **kwargs)
    assert str(e.value) in done.stderr.replace("--", "").replace('"', ""), (str(e.value), done.stderr)


def test_a_bad_thread_count_in_the_environment_is_refused(monkeypatch):
    monkeypatch.setenv("MORSEHOM_THREADS", "many")
    with pytest.raises(ValueError, match="MORSEHOM_THREADS"):
        morsehom.cubical(SQUARE)
    assert len(morsehom.cubical(SQUARE, threads=2)["dgms"]) == 3  # a count given wins


def test_a_missing_file_is_file_not_found():
    with pytest.raises(FileNotFoundError, match="Unable to Open File"):
        morsehom.run("npy", EXAMPLES / "no_such_file.npy")


def test_the_sparse_checks():
    scipy_sparse = pytest.importorskip("scipy.sparse", reason="scipy is not installed")
    with pytest.raises(ValueError, match="distance_matrix=True"):
        morsehom.rips(scipy_sparse.eye(3))
    with pytest.raises(ValueError, match="not square"):
        morsehom.rips(scipy_sparse.coo_matrix((2, 3)), distance_matrix=True)
    with pytest.raises(ValueError, match="negative"):
        morsehom.rips(scipy_sparse.coo_matrix(([-1.0], ([0], [1])), shape=(2, 2)), distance_matrix=True)


# Under a memory budget of 1 MB every call that plans a large complex refuses it.
_TOO_LARGE = r"""
import numpy as np, morsehom
calls = [lambda: morsehom.cubical(np.zeros((1000, 1000))),
         lambda: morsehom.rips(np.random.default_rng(0).random((3000, 2))),
         lambda: morsehom.simplicial([list(range(16))], [0])]
for call in calls:
    try:
        call()
        print("computed")
    except MemoryError as e:
        print("MemoryError:", e)
"""


def test_too_large_is_memory_error():
    env = dict(os.environ, MORSEHOM_MEMORY_BUDGET="1000000")
    done = subprocess.run([sys.executable, "-c", _TOO_LARGE], env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 3 and all(l.startswith("MemoryError: The complex needs more memory") for l in lines), done.stdout
