#!/usr/bin/env python3
"""Checks --locations against CubicalRipser's birth and death cells, and times it.

  locations_bench.py --binary build/morsehom --peer DIR/tcubicalripser [--rounds 20] [--timing] [--runs 3]

Agreement: random float64 images (2-D and 3-D, values uniform, so every value
is unique) as .npy; ours runs as `npy FILE - --format csv --locations`, the
peer's T-construction program as `tcubicalripser --maxdim 3 --output P.csv
FILE`. Intervals are matched by dimension, birth and death; for each matched
interval whose birth (death) value occurs once in the input, the two birth
(death) cells are compared, after the peer's coordinates are put in the
array's index order (the order is found from the data: the permutation under
which its cells hold their values). A class that never dies has no death cell
in ours; the peer's death fields of such a class are not compared.

Timing (--timing): ours with --locations against without, on a 1000 x 1000
random image and a 128^3 random volume, alternating, medians of --runs.

Needs numpy (start it with /usr/bin/python3). Exit status 1 on a disagreement.
"""
import argparse
import csv
import itertools
import os
import statistics
import subprocess
import sys
import tempfile
import time


def ours(binary, path):
    out = subprocess.run([binary, "npy", path, "-", "--format", "csv", "--locations", "--quiet"],
                         stdout=subprocess.PIPE, check=True, text=True).stdout
    rows = list(csv.reader(out.splitlines()))
    n = (len(rows[0]) - 3) // 2
    pairs = []
    for r in rows[1:]:
        death = float(r[2])
        b = tuple(int(x) for x in r[3:3 + n])
        d = tuple(int(x) for x in r[3 + n:]) if r[3 + n] != "" else None
        pairs.append((int(r[0]), float(r[1]), death, b, d))
    return pairs


def peer(program, path, work):
    out = os.path.join(work, "peer.csv")
    subprocess.run([program, "--maxdim", "3", "--output", out, path], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    pairs = []
    with open(out) as f:
        for r in csv.reader(f):
            if not r or not r[0].strip().lstrip("-").isdigit():
                continue
            death = float(r[2])
            pairs.append((int(r[0]), float(r[1]), float("inf") if death > 1e300 else death,
                          tuple(int(float(x)) for x in r[3:6]), tuple(int(float(x)) for x in r[6:9])))
    return pairs


def axis_order(a, pairs):
    """The permutation p with a[c[p[0]], c[p[1]], ..] == birth for the peer's birth cells c."""
    for p in itertools.permutations(range(3), a.ndim):
        ok = True
        for dim, birth, _, b, _ in pairs:
            idx = tuple(b[i] for i in p)
            if any(x < 0 or x >= e for x, e in zip(idx, a.shape)) or a[idx] != birth:
                ok = False
                break
        if ok:
            return p
    return None


def compare(a, mine, theirs):
    import numpy as np
    values, counts = np.unique(a, return_counts=True)
    once = set(values[counts == 1].tolist())
    p = axis_order(a, theirs)
    if p is None:
        return {"no axis order": 1}
    by_key = {}
    for dim, birth, death, b, d in theirs:
        by_key.setdefault((dim, birth, death), []).append((tuple(b[i] for i in p), tuple(d[i] for i in p)))
    tally = {"intervals": 0, "unmatched": 0, "birth agree": 0, "birth differ": 0, "death agree": 0,
             "death differ": 0, "not unique": 0}
    for dim, birth, death, b, d in mine:
        tally["intervals"] += 1
        cands = by_key.get((dim, birth, death))
        if not cands:
            tally["unmatched"] += 1
            continue
        pb, pd = cands.pop()
        if birth in once:
            tally["birth agree" if pb == b else "birth differ"] += 1
        else:
            tally["not unique"] += 1
        if death != float("inf"):
            if death in once:
                tally["death agree" if pd == d else "death differ"] += 1
            else:
                tally["not unique"] += 1
    tally["unmatched"] += sum(len(v) for v in by_key.values())
    return tally


def timed(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t


def main():
    import numpy as np
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--peer", required=True, help="CubicalRipser's tcubicalripser")
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--timing", action="store_true")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    rng = np.random.default_rng(7)
    bad = False
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "a.npy")
        for shape in [(40, 50), (12, 13, 14)]:
            total = {}
            for _ in range(args.rounds):
                a = rng.random(shape)
                np.save(path, a)
                t = compare(a, ours(args.binary, path), peer(args.peer, path, work))
                for k, v in t.items():
                    total[k] = total.get(k, 0) + v
            print("x".join(map(str, shape)), "x", args.rounds, "images:",
                  ", ".join(f"{k} {v}" for k, v in total.items()))
            bad = bad or any(total.get(k, 0) for k in ("unmatched", "birth differ", "death differ", "no axis order"))
        if args.timing:
            print(os.popen("uptime").read().strip())
            for name, shape in [("1000^2 image", (1000, 1000)), ("128^3 volume", (128, 128, 128))]:
                np.save(path, rng.random(shape))
                base = [args.binary, "npy", path, os.path.join(work, "o"), "--quiet"]
                plain, located = [], []
                for _ in range(args.runs):
                    plain.append(timed(base))
                    located.append(timed(base + ["--locations"]))
                p, q = statistics.median(plain), statistics.median(located)
                print(f"{name}: without {p:.3f} s, with --locations {q:.3f} s, ratio {q / p:.3f}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
