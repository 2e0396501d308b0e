#!/usr/bin/env python3
"""Checks --periodic against GUDHI's periodic cubical complex on random arrays.

  periodic_bench.py --binary build/morsehom [--rounds 4]

For random float64 arrays of 1 to 3 axes (short decimals, printed exactly by
both), with every axis wrapped and with each single axis wrapped, ours runs as
`npy FILE - --format csv --periodic MASK` (the mask in the order of the array's
shape) and as a `cubtop` file of the same values scaled to integers (the mask in
the file's order, first axis fastest), and GUDHI as
PeriodicCubicalComplex(top_dimensional_cells=array, periodic_dimensions=MASK);
the intervals are compared as multisets per dimension, classes that never die
included. GUDHI 3.7 takes values on top cubes only. Needs numpy and gudhi (start
it with /usr/bin/python3). Exit status 1 on any disagreement.
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from formats_bench import compare  # noqa: E402
from limits_bench import parse_csv  # noqa: E402


def gudhi_intervals(a, mask):
    import gudhi
    cc = gudhi.PeriodicCubicalComplex(top_dimensional_cells=a, periodic_dimensions=mask)
    dims = {}
    for k, (b, d) in cc.persistence(homology_coeff_field=2, min_persistence=0):
        if d != b:
            dims.setdefault(k, []).append((b, d))
    return dims


def ours(cmd):
    out = subprocess.run(cmd, stdout=subprocess.PIPE, check=True, text=True).stdout
    dims = {}
    for line in out.splitlines():
        parts = line.split(",")
        if len(parts) == 3 and parts[0] != "dim":
            dims.setdefault(int(parts[0]), []).append((float(parts[1]), float(parts[2])))
    return dims


def main():
    import numpy as np
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--rounds", type=int, default=4)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="morsehom-periodic-")
    rng = np.random.default_rng(32)
    bad = checked = 0
    for rnd in range(args.rounds):
        for axes, side in ((1, 40), (2, 16), (3, 6)):
            shape = tuple(int(s) for s in rng.integers(max(1, side // 2), side + 1, axes))
            codes = rng.integers(0, 64, shape)
            a = codes.astype(np.float64) / 8
            src = os.path.join(work, "a.npy")
            np.save(src, a)
            cub = os.path.join(work, "a.txt")
            with open(cub, "w") as f:  # first axis fastest: the shape reversed, the values in C order
                f.write("%d\n%s\n%s\n" % (axes, "\n".join(str(s) for s in shape[::-1]),
                                          " ".join(str(int(v)) for v in codes.ravel())))
            masks = [[True] * axes] + [[i == j for i in range(axes)] for j in range(axes)] if axes > 1 else [[True]]
            for mask in masks:
                marks = ",".join("1" if m else "0" for m in mask)
                peer = gudhi_intervals(a, mask)
                opt = "--periodic" if all(mask) else "--periodic=" + marks
                got = ours([args.binary, "npy", src, "-", "--format", "csv", "--quiet", opt])
                cub_axes = ",".join("1" if m else "0" for m in mask[::-1])
                cub_opt = "--periodic" if all(mask) else "--periodic=" + cub_axes
                got_cub = {k: [(b / 8, d / 8 if d != float("inf") else d) for b, d in v] for k, v in
                           ours([args.binary, "cubtop", cub, "-", "--format", "csv", "--quiet", "--infinity", "inf",
                                 cub_opt]).items()}
                for name, dims in (("npy", got), ("cubtop", got_cub)):
                    agree = compare(dims, peer, axes + 1, 1e-12)
                    checked += 1
                    if agree.startswith("no"):
                        bad += 1
                        print("%s %s periodic %s: %s" % (name, shape, marks, agree))
    print("%d runs compared with GUDHI's periodic cubical complex, %d disagree" % (checked, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
