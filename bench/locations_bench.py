#!/usr/bin/env python3
"""Checks --locations against CubicalRipser's birth and death cells, and times it.

  locations_bench.py --binary build/morsehom --peer DIR/tcubicalripser [--rounds 20] [--timing] [--runs 3]

Agreement: random float64 images (2-D and 3-D, values uniform, so every value
is unique) as .npy; ours runs as `npy FILE - --format csv --locations`, the
peer's T-construction program as `tcubicalripser --maxdim 3 --output P.csv
FILE`. Intervals are matched by dimension, birth and death (the peer writes
six significant digits); for each matched interval whose birth (death) value
occurs once in the input, the two birth (death) cells are compared, after the
peer's coordinates are put in the array's index order (found from the data:
the permutation under which its finite pairs' cells hold their births). The
birth cells of classes that never die are counted apart; such a class has no
death cell in ours, and the peer's death fields of it are not compared.

Timing (--timing): ours with --locations against without, alternating,
medians of --runs: a 1000 x 1000 random image and a 128^3 random volume (the
grid path), a 128^3 volume whose slabs rise (the slab path of raw volumes)
and a cubmov film of 200 frames of 100 x 100 (read a window at a time).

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


def close(x, y):
    """The peer writes six significant digits."""
    if x == float("inf") or y == float("inf"):
        return x == y
    return abs(x - y) <= 1e-5 * max(1e-3, abs(x))


def axis_order(a, pairs):
    """The permutation p under which the peer's finite pairs' birth cells c hold their births."""
    for p in itertools.permutations(range(3), a.ndim):
        ok = True
        for dim, birth, death, b, _ in pairs:
            if death == float("inf"):
                continue
            idx = tuple(b[i] for i in p)
            if any(x < 0 or x >= e for x, e in zip(idx, a.shape)) or not close(a[idx], birth):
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
    left = [(dim, birth, death, tuple(b[i] for i in p), tuple(d[i] for i in p)) for dim, birth, death, b, d in theirs]
    keys = ["intervals", "unmatched", "birth agree", "birth differ", "death agree", "death differ",
            "never-dying birth agree", "never-dying birth differ", "the peer's never-dying cell does not hold its birth",
            "not unique"]
    tally = dict.fromkeys(keys, 0)
    for dim, birth, death, b, d in mine:
        tally["intervals"] += 1
        match = next((j for j, t in enumerate(left) if t[0] == dim and close(birth, t[1]) and close(death, t[2])), None)
        if match is None:
            tally["unmatched"] += 1
            continue
        _, _, _, pb, pd = left.pop(match)
        if birth not in once:
            tally["not unique"] += 1
        elif death == float("inf"):
            tally["never-dying birth agree" if pb == b else "never-dying birth differ"] += 1
            inside = all(0 <= x < e for x, e in zip(pb, a.shape))
            if pb != b and not (inside and close(a[pb], birth)):
                tally["the peer's never-dying cell does not hold its birth"] += 1
        else:
            tally["birth agree" if pb == b else "birth differ"] += 1
        if death != float("inf"):
            if death in once:
                tally["death agree" if pd == d else "death differ"] += 1
            else:
                tally["not unique"] += 1
    tally["unmatched"] += len(left)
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
            raw = os.path.join(work, "film.raw")
            film = os.path.join(work, "film.txt")
            cases = [("1000^2 image", "npy", (1000, 1000)), ("128^3 volume", "npy", (128, 128, 128)),
                     ("128^3 film as a raw volume (slab path)", "raw", (128, 128, 128)),
                     ("cubmov, 200 frames of 100^2 (windows)", "cubmov", (200, 100, 100))]
            for name, kind, shape in cases:
                if kind == "npy":
                    np.save(path, rng.random(shape))
                    base = [args.binary, "npy", path]
                elif kind == "raw":  # slab s holds values in [s, s + 1)
                    (np.arange(shape[0])[:, None, None] + rng.random(shape)).tofile(raw)
                    base = [args.binary, "raw", raw, "--shape", ",".join(map(str, shape)), "--dtype", "float64"]
                else:  # a pixel in a frame with chance 0.6, born at the frame's number
                    with open(film, "w") as f:
                        f.write("3\n")
                        for t in range(shape[0]):
                            ys, xs = np.nonzero(rng.random(shape[1:]) < 0.6)
                            f.write("".join(f"{x} {y} {t} {t}\n" for x, y in zip(xs, ys)))
                    base = [args.binary, "cubmov", film]
                base = base + [os.path.join(work, "o"), "--quiet"]
                plain, located = [], []
                for _ in range(args.runs):
                    plain.append(timed(base))
                    located.append(timed(base + ["--locations"]))
                p, q = statistics.median(plain), statistics.median(located)
                print(f"{name}: without {p:.3f} s, with --locations {q:.3f} s, ratio {q / p:.3f}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
