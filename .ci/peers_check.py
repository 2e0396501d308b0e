#!/usr/bin/python3
"""Agreement with the peers Debian ships, on small random and bundled inputs.

points, lower-distance and distance against ripser (its own file formats,
including the trailing commas of its example files); npy and image against
GUDHI's cubical complex on the same array. Intervals of zero length are left
out on both sides (ripser never prints them); births and deaths are compared
with a tolerance, since ripser computes in single precision.

    /usr/bin/python3 .ci/peers_check.py build/morsehom
"""
import math
import os
import random
import subprocess
import sys
import tempfile

import gudhi
import numpy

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


def cubical(array):
    c = gudhi.CubicalComplex(top_dimensional_cells=array)
    return [(d, b, e) for d, (b, e) in c.persistence()]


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
    failures, cases = [], 0

    def check(what, run_ours, run_theirs):
        nonlocal cases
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

        for round_ in range(30):
            shape = tuple(rng.randint(2, 7) for _ in range(rng.randint(1, 3)))
            array = numpy.array([rng.choice([rng.uniform(0, 5), float(rng.randint(0, 4))])
                                 for _ in range(int(numpy.prod(shape)))]).reshape(shape)
            numpy.save(f + ".npy", array)
            check(f"npy round {round_} {shape}", lambda: morsehom(binary, "npy", f + ".npy"), lambda: cubical(array))
            h, w = rng.randint(2, 9), rng.randint(2, 9)
            pixels = numpy.array([[rng.randint(0, 12) for _ in range(w)] for _ in range(h)], dtype=float)
            with open(f + ".pgm", "w") as out:
                out.write(f"P2\n{w} {h}\n12\n")
                out.writelines(" ".join(str(int(v)) for v in row) + "\n" for row in pixels)
            check(f"image round {round_} {h}x{w}", lambda: morsehom(binary, "image", f + ".pgm"), lambda: cubical(pixels))
        ring = os.path.join(root, "examples", "image_ring.pgm")
        with open(ring) as src:
            tokens = [t for line in src for t in line.split("#")[0].split()]
        w, h = int(tokens[1]), int(tokens[2])
        pixels = numpy.array([float(t) for t in tokens[4:4 + w * h]]).reshape(h, w)
        check("image_ring.pgm", lambda: morsehom(binary, "image", ring), lambda: cubical(pixels))

    for failure in failures:
        print(failure)
    print(f"peers: {cases - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
