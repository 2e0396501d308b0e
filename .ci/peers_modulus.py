#!/usr/bin/python3
"""Agreement with the peers over Z/p, on small random inputs and on the
projective plane and the Klein bottle (whose H1 and H2 differ between Z/2
and Z/3): points and lower-distance against `ripser-coeff --modulus p`
(the flag path; the surfaces also as the distances of their barycentric
subdivisions, whose flag complexes they are), npy (the grid fast path, 1 to
4 axes) against GUDHI's cubical complex and simtop (the flat simplicial
store, surfaces and random complexes) against GUDHI's simplex tree with
homology_coeff_field=p. A peer that is absent is skipped, with a word.

    /usr/bin/python3 .ci/peers_modulus.py build/morsehom
"""
import itertools
import math
import os
import random
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peers_check import morsehom, ripser, same  # noqa: E402

try:
    import gudhi
    import numpy
except ImportError:
    gudhi = None

PRIMES = (3, 5)


def surface(path):
    """The triangles of a fixture (simtop_static: "2 1", then three labels a line)."""
    with open(path) as src:
        lines = src.read().split("\n")[1:]
    return [tuple(int(x) for x in line.split()) for line in lines if line.strip()]


def subdivision_distances(triangles, rng):
    """The barycentric subdivision's vertices (the simplices) at distance 1
    or 2 where one is a face of the other, 3 elsewhere: its flag complex at
    2 is the subdivided surface."""
    simplices = sorted({tuple(sorted(c)) for t in triangles for k in (1, 2, 3) for c in _subsets(t, k)})
    n = len(simplices)
    dist = [[0] * n for _ in range(n)]
    for i in range(n):
        for j in range(i):
            a, b = set(simplices[i]), set(simplices[j])
            dist[i][j] = dist[j][i] = rng.choice((1, 2)) if a <= b or b <= a else 3
    return dist


def _subsets(t, k):
    if k == 0:
        return [()]
    if len(t) < k:
        return []
    return [(t[0],) + s for s in _subsets(t[1:], k - 1)] + _subsets(t[1:], k)


def gudhi_simplicial(triangles, births, p):
    st = gudhi.SimplexTree()
    for t, b in zip(triangles, births):
        st.insert(list(t), filtration=b)
    return [(d, b, e) for d, (b, e) in st.persistence(homology_coeff_field=p, persistence_dim_max=True)]


def gudhi_cubical(array, p):
    c = gudhi.CubicalComplex(top_dimensional_cells=array)
    return [(d, b, e) for d, (b, e) in c.persistence(homology_coeff_field=p)]


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/morsehom"
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    rng = random.Random(30)
    failures, cases, skipped = [], 0, []

    def check(what, run_ours, run_theirs):
        nonlocal cases
        cases += 1
        ours, theirs = run_ours(), run_theirs()
        if not same(ours, theirs):
            failures.append(f"{what}:\n  morsehom {sorted(ours)}\n  peer     {sorted(theirs)}")

    with tempfile.TemporaryDirectory() as tmp:
        f = os.path.join(tmp, "in")
        if shutil.which("ripser-coeff") is None:
            skipped.append("ripser-coeff (Debian: ripser) is not installed")
        else:
            for round_ in range(12):
                n, dim, p = rng.randint(5, 12), rng.randint(2, 3), PRIMES[round_ % 2]
                pts = [[rng.uniform(-10, 10) for _ in range(dim)] for _ in range(n)]
                with open(f, "w") as out:
                    out.writelines(",".join(repr(x) for x in q) + "\n" for q in pts)
                mod = ("--modulus", str(p))
                check(f"points mod {p} round {round_}", lambda: morsehom(binary, "points", f, "--dim", "2", *mod),
                      lambda: ripser(f, "point-cloud", 2, "ripser-coeff", *mod))
                dist = [[math.dist(a, b) for b in pts] for a in pts]
                with open(f, "w") as out:
                    out.writelines(" ".join(repr(dist[i][j]) for j in range(i)) + "\n" for i in range(1, n))
                check(f"lower-distance mod {p} round {round_}",
                      lambda: morsehom(binary, "lower-distance", f, "--dim", "2", *mod),
                      lambda: ripser(f, "lower-distance", 2, "ripser-coeff", *mod))
            for name in ("projective_plane.txt", "klein_bottle.txt"):
                dist = subdivision_distances(surface(os.path.join(root, "tests", "fixtures", name)), rng)
                with open(f, "w") as out:
                    out.writelines(" ".join(str(dist[i][j]) for j in range(i)) + "\n" for i in range(1, len(dist)))
                for p in (2,) + PRIMES:
                    mod = ("--modulus", str(p))
                    check(f"{name} subdivided, lower-distance mod {p}",
                          lambda: morsehom(binary, "lower-distance", f, "--dim", "2", *mod),
                          lambda: ripser(f, "lower-distance", 2, "ripser-coeff", *mod))
        if gudhi is None:
            skipped.append("GUDHI (Debian: python3-gudhi) is not installed")
        else:
            for name in ("projective_plane.txt", "klein_bottle.txt"):
                triangles = surface(os.path.join(root, "tests", "fixtures", name))
                for round_ in range(3):
                    births = [0] * len(triangles) if round_ == 0 else [rng.randint(0, 6) for _ in triangles]
                    with open(f, "w") as out:
                        out.write("2 1\n")
                        out.writelines(" ".join(map(str, t)) + f" {b}\n" for t, b in zip(triangles, births))
                    for p in (2,) + PRIMES:
                        check(f"{name} mod {p} round {round_}",
                              lambda: morsehom(binary, "simtop", f, "--modulus", str(p)),
                              lambda: gudhi_simplicial(triangles, births, p))
            for round_ in range(10):
                shape = tuple(rng.randint(2, 6) for _ in range(rng.randint(2, 3)))
                array = numpy.array([float(rng.randint(0, 5)) for _ in range(int(numpy.prod(shape)))]).reshape(shape)
                numpy.save(f + ".npy", array)
                p = PRIMES[round_ % 2]
                check(f"npy mod {p} round {round_} {shape}",
                      lambda: morsehom(binary, "npy", f + ".npy", "--modulus", str(p)),
                      lambda: gudhi_cubical(array, p))
            # the grid fast path on 1 to 4 axes, ties and all, at 3, 5 and 7
            for round_ in range(12):
                axes = 1 + round_ % 4
                shape = tuple(rng.randint(2, 12 if axes == 1 else 7 if axes < 4 else 3) for _ in range(axes))
                array = numpy.array([float(rng.randint(0, 6)) for _ in range(int(numpy.prod(shape)))]).reshape(shape)
                numpy.save(f + ".npy", array)
                p = (3, 5, 7)[round_ % 3]
                check(f"npy mod {p} round {round_} {shape}",
                      lambda: morsehom(binary, "npy", f + ".npy", "--modulus", str(p)),
                      lambda: gudhi_cubical(array, p))
            # the flat simplicial store on random complexes of triangles or
            # tetrahedra on a few vertices (shared faces, torsion now and then)
            for round_ in range(12):
                k, nv = 2 + round_ % 2, rng.randint(5, 8)
                pool = list(itertools.combinations(range(nv), k + 1))
                tops = rng.sample(pool, min(len(pool), rng.randint(3, 14)))
                births = [rng.randint(0, 6) for _ in tops]
                with open(f, "w") as out:
                    out.write(f"{k} 1\n")
                    out.writelines(" ".join(map(str, t)) + f" {b}\n" for t, b in zip(tops, births))
                p = (3, 5, 7)[round_ % 3]
                check(f"simtop mod {p} round {round_} {tops} {births}",
                      lambda: morsehom(binary, "simtop", f, "--modulus", str(p)),
                      lambda: gudhi_simplicial(tops, births, p))

    for s in skipped:
        print(f"peers over Z/p: skipped: {s}")
    for failure in failures:
        print(failure)
    print(f"peers over Z/p: {cases - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
