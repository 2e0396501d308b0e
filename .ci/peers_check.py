#!/usr/bin/python3
"""Agreement with the peers Debian ships, on small random and bundled inputs.

points, lower-distance, distance, sparse-distance and dipha-distance against
ripser (its own file formats, including the trailing commas of its example
files); binary-lower-distance against ripser reading the same floats as a
text lower triangle (Debian's ripser 1.2.1 reads past the end of its own
binary format); npy, image and dipha-image against GUDHI's cubical complex on
the same array, perseus against GUDHI reading the same file. A check whose
peer is missing is skipped, and says so. Intervals of zero length are left
out on both sides (ripser never prints them); births and deaths are compared
with a tolerance, since ripser computes in single precision.

    /usr/bin/python3 .ci/peers_check.py build/morsehom
"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy

try:
    import gudhi
except ImportError:
    gudhi = None

REL, ABS = 1e-5, 1e-6


def morsehom(binary, kind, path, *options):
    out = subprocess.run([binary, kind, path, "-", *options], check=True, capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines():
        d, b, e = line.split()
        result.append((int(d), float(b), float(e)))
    return result


def ripser(path, fmt, dim, program="ripser", *options):
    out = subprocess.run([program, "--format", fmt, "--dim", str(dim), *options, path], check=True,
                         capture_output=True, text=True).stdout
    result, d = [], None
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("persistence intervals in dim"):
            d = int(line.rstrip(":").split()[-1])
        elif line.startswith("[") and d is not None:
            b, e = line.strip("[)").split(",")
            result.append((d, float(b), float(e) if e.strip() else math.inf))
    return result


def cubical(array=None, perseus=None):
    if perseus is not None:
        c = gudhi.CubicalComplex(perseus_file=perseus)
    else:
        c = gudhi.CubicalComplex(top_dimensional_cells=array)
    return [(d, b, e) for d, (b, e) in c.persistence()]


def plane_distances(rng, n):
    """n random points in the plane and their distances, rounded to single
    precision so that every reader sees the same numbers."""
    pts = [(rng.uniform(0, 10), rng.uniform(0, 10)) for _ in range(n)]
    return [[float(numpy.float32(math.dist(p, q))) for q in pts] for p in pts]


def grid_values(rng, shape):
    """Few distinct values, so that births tie."""
    return numpy.array([rng.randint(0, 15) / 4 for _ in range(int(numpy.prod(shape)))]).reshape(shape)


def close(a, b):
    return a == b or abs(a - b) <= ABS + REL * max(abs(a), abs(b))


def same(ours, theirs):
    def key(ivs):
        return sorted((d, b, e) for d, b, e in ivs if not close(b, e))
    a, b = key(ours), key(theirs)
    return len(a) == len(b) and all(x[0] == y[0] and close(x[1], y[1]) and close(x[2], y[2]) for x, y in zip(a, b))


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/morsehom"
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    rng = random.Random(24)
    failures, cases, skipped = [], 0, set()
    missing = {"ripser": None if shutil.which("ripser") else "ripser is not installed",
               "gudhi": None if gudhi is not None else "GUDHI's Python module (python3-gudhi) is not installed"}

    def check(what, run_ours, run_theirs, peer="ripser"):
        nonlocal cases
        if missing[peer] is not None:
            skipped.add(f"{what.split(' round')[0]}: skipped, {missing[peer]}")
            return
        cases += 1
        try:
            ours, theirs = run_ours(), run_theirs()
        except subprocess.CalledProcessError as e:
            failures.append(f"{what}: {' '.join(e.cmd)} ended with {e.returncode}: {e.stderr.strip()}")
            return
        if not same(ours, theirs):
            failures.append(f"{what}:\n  morsehom {sorted(ours)}\n  peer     {sorted(theirs)}")

    with tempfile.TemporaryDirectory() as tmp:
        f = os.path.join(tmp, "in")
        for round_ in range(30):
            n, dim = rng.randint(4, 14), rng.randint(1, 3)
            pts = [[rng.uniform(-10, 10) for _ in range(dim)] for _ in range(n)]
            h = 2 if n <= 10 else 1
            with open(f, "w") as out:
                out.writelines(",".join(repr(x) for x in p) + "\n" for p in pts)
            check(f"points round {round_}", lambda: morsehom(binary, "points", f, "--dim", str(h)),
                  lambda: ripser(f, "point-cloud", h))
            dist = [[math.dist(p, q) for q in pts] for p in pts]
            with open(f, "w") as out:  # as in ripser's examples: every row closed by a comma
                out.write("\n")
                out.writelines("".join(f"{dist[i][j]!r}," for j in range(i)) + "\n" for i in range(1, n))
            check(f"lower-distance round {round_}", lambda: morsehom(binary, "lower-distance", f, "--dim", str(h)),
                  lambda: ripser(f, "lower-distance", h))
            with open(f, "w") as out:
                out.writelines(" ".join(repr(x) for x in row) + "\n" for row in dist)
            check(f"distance round {round_}", lambda: morsehom(binary, "distance", f, "--dim", str(h)),
                  lambda: ripser(f, "distance", h))
        for name, fmt in (("points_rectangle.csv", "point-cloud"), ("lower_distance_rectangle.txt", "lower-distance"),
                          ("distance_rectangle.txt", "distance")):
            kind = {"point-cloud": "points"}.get(fmt, fmt)
            path = os.path.join(root, "examples", name)
            with open(path) as src, open(f, "w") as out:  # ripser takes no header line
                out.writelines(line for line in src if not line[:1].isalpha())
            check(name, lambda: morsehom(binary, kind, path), lambda: ripser(f, fmt, 1))

        # the newer distance formats, with a generator of their own so that
        # the rounds above keep their inputs
        drng = random.Random(31)
        for round_ in range(20):
            n, h = drng.randint(3, 12), drng.randint(1, 2)
            dist = plane_distances(drng, n)
            with open(f, "w") as out:  # some pairs left out: they never join
                out.writelines(f"{i} {j} {dist[i][j]!r}\n" for i in range(n) for j in range(i) if drng.random() < 0.6)
            check(f"sparse-distance round {round_}", lambda: morsehom(binary, "sparse-distance", f, "--dim", str(h)),
                  lambda: ripser(f, "sparse", h))
            with open(f, "wb") as out:
                out.write(struct.pack("<qqq", 8067171840, 7, n))
                out.write(numpy.array(dist, dtype="<f8").tobytes())
            check(f"dipha-distance round {round_}", lambda: morsehom(binary, "dipha-distance", f, "--dim", str(h)),
                  lambda: ripser(f, "dipha", h))
            with open(f, "wb") as out:
                out.write(numpy.array([dist[i][j] for i in range(1, n) for j in range(i)], dtype="<f4").tobytes())
            with open(f + ".txt", "w") as out:
                out.writelines(",".join(repr(dist[i][j]) for j in range(i)) + "\n" for i in range(1, n))
            check(f"binary-lower-distance round {round_}",
                  lambda: morsehom(binary, "binary-lower-distance", f, "--dim", str(h)),
                  lambda: ripser(f + ".txt", "lower-distance", h))

        for round_ in range(30):
            shape = tuple(rng.randint(2, 7) for _ in range(rng.randint(1, 3)))
            array = numpy.array([rng.choice([rng.uniform(0, 5), float(rng.randint(0, 4))])
                                 for _ in range(int(numpy.prod(shape)))]).reshape(shape)
            numpy.save(f + ".npy", array)
            check(f"npy round {round_} {shape}", lambda: morsehom(binary, "npy", f + ".npy"), lambda: cubical(array),
                  "gudhi")
            h, w = rng.randint(2, 9), rng.randint(2, 9)
            pixels = numpy.array([[rng.randint(0, 12) for _ in range(w)] for _ in range(h)], dtype=float)
            with open(f + ".pgm", "w") as out:
                out.write(f"P2\n{w} {h}\n12\n")
                out.writelines(" ".join(str(int(v)) for v in row) + "\n" for row in pixels)
            check(f"image round {round_} {h}x{w}", lambda: morsehom(binary, "image", f + ".pgm"),
                  lambda: cubical(pixels), "gudhi")
        grng = random.Random(37)
        for round_ in range(20):
            shape = tuple(grng.randint(2, 6) for _ in range(grng.randint(1, 3)))  # numpy's order: last axis fastest
            values = grid_values(grng, shape)
            with open(f + ".complex", "wb") as out:  # extents first axis fastest: numpy's reversed
                out.write(struct.pack("<qqqq", 8067171840, 1, values.size, len(shape)))
                out.write(struct.pack("<" + "q" * len(shape), *reversed(shape)))
                out.write(values.astype("<f8").tobytes())
            check(f"dipha-image round {round_} {shape}", lambda: morsehom(binary, "dipha-image", f + ".complex"),
                  lambda: cubical(values), "gudhi")
            with open(f + ".perseus", "w") as out:
                out.write(f"{len(shape)}\n" + "".join(f"{e}\n" for e in reversed(shape)))
                out.writelines(f"{v!r}\n" for v in values.ravel())
            check(f"perseus round {round_} {shape}", lambda: morsehom(binary, "perseus", f + ".perseus"),
                  lambda: cubical(perseus=f + ".perseus"), "gudhi")
        ring = os.path.join(root, "examples", "image_ring.pgm")
        with open(ring) as src:
            tokens = [t for line in src for t in line.split("#")[0].split()]
        w, h = int(tokens[1]), int(tokens[2])
        pixels = numpy.array([float(t) for t in tokens[4:4 + w * h]]).reshape(h, w)
        check("image_ring.pgm", lambda: morsehom(binary, "image", ring), lambda: cubical(pixels), "gudhi")

    for reason in sorted(skipped):
        print(reason)
    for failure in failures:
        print(failure)
    print(f"peers: {cases - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
