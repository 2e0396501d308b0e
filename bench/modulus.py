#!/usr/bin/env python3
"""The cost of a modulus: ours at --modulus 3 and 2 on the same input and
engine (the default e: the explicit store, which every p runs), the two
taken in turn within each round so that they share the machine's load,
medians of the rounds; on flag inputs (points, lower-distance) also
`ripser-coeff --modulus 3` where it is installed. Prints the ratios and the
load average.

    python3 bench/modulus.py --binary build/morsehom [--engine e] [--runs 3] TYPE:FILE[:extra args] ...
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

RIPSER_FORMAT = {"points": "point-cloud", "lower-distance": "lower-distance", "distance": "distance"}


def wall(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("inputs", nargs="+", help="TYPE:FILE[:extra args separated by spaces]")
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--engine", default="e")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    ripser = shutil.which("ripser-coeff")
    work = tempfile.mkdtemp(prefix="morsehom-modulus-")
    print(f"load average before: {os.getloadavg()[0]:.2f}")
    print("input                               p=2 (s)  p=3 (s)  p3/p2  ripser-coeff p=3 (s)  ours/ripser")
    for item in args.inputs:
        kind, path, *rest = item.split(":", 2)
        extra = rest[0].split() if rest else []
        times = {2: [], 3: [], "r": []}
        for _ in range(args.runs):
            for p in (2, 3):
                out = os.path.join(work, f"p{p}")
                times[p].append(wall([args.binary, kind, path, out, args.engine, "--modulus", str(p), *extra]))
            if ripser and kind in RIPSER_FORMAT:
                dim = extra[extra.index("--dim") + 1] if "--dim" in extra else "1"
                times["r"].append(wall([ripser, "--format", RIPSER_FORMAT[kind], "--dim", dim, "--modulus", "3", path]))
        t2, t3 = statistics.median(times[2]), statistics.median(times[3])
        line = f"{os.path.basename(path)[:34]:<34} {t2:8.3f} {t3:8.3f} {t3 / t2:6.2f}"
        if times["r"]:
            tr = statistics.median(times["r"])
            line += f"  {tr:20.3f}  {t3 / tr:11.1f}"
        print(line)
    print(f"load average after: {os.getloadavg()[0]:.2f}")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
