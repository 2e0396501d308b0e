#!/usr/bin/env python3
"""The cost of a modulus: ours at --modulus 3 and 2 on the same input and
engine, the runs taken in turn within each round so that they share the
machine's load, medians of the rounds; on flag inputs also
`ripser-coeff --modulus 3` where it is installed, and whether our Z/3
intervals are its own (at its printed precision). Prints the ratios and the
load average.

    python3 bench/modulus.py --binary build/morsehom [--engine e] [--runs 3] TYPE:FILE[:extra args] ...
    python3 bench/modulus.py --binary build/morsehom --engine a --public DATA [--manifest DIR/manifest.json]

--public takes the flag cases of bench/public.py from DATA (../shared/data);
--manifest the Rips rows of generate.py's manifest (ours on the distmat
file, ripser-coeff on its lower-distance twin).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import public  # noqa: E402  (its cases and its comparison at Ripser's precision)
import run  # noqa: E402  (Ripser's output into interval files)

RIPSER_FORMAT = {"points": "point-cloud", "lower-distance": "lower-distance", "distance": "distance"}


def wall(cmd, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=stdout, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def without_trailing_commas(src, work):
    """Ours refuses the trailing commas of Ripser's lower-distance examples."""
    dst = os.path.join(work, os.path.basename(src) + ".stripped")
    with open(src) as f, open(dst, "w") as out:
        for line in f:
            out.write(line.rstrip().rstrip(",") + "\n")
    return dst


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("inputs", nargs="*", help="TYPE:FILE[:extra args separated by spaces]")
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--engine", default="e")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--public", default="", help="folder of the public data sets")
    ap.add_argument("--manifest", default="", help="generate.py's manifest.json")
    ap.add_argument("--cases", default="", help="public cases to take (default: all)")
    args = ap.parse_args()
    ripser = shutil.which("ripser-coeff")
    work = tempfile.mkdtemp(prefix="morsehom-modulus-")
    # (label, our type, our file, our extra args, ripser's file, ripser's args)
    cases = []
    for item in args.inputs:
        kind, path, *rest = item.split(":", 2)
        extra = rest[0].split() if rest else []
        peer = None
        if kind in RIPSER_FORMAT:
            dim = extra[extra.index("--dim") + 1] if "--dim" in extra else "1"
            peer = (path, ["--format", RIPSER_FORMAT[kind], "--dim", dim])
        cases.append((os.path.basename(path), kind, path, extra, peer))
    wanted = [c for c in args.cases.split(",") if c]
    if args.public:
        for name, fname, kind, fmt, opts, _ in public.CASES:
            if wanted and name not in wanted:
                continue
            src = os.path.join(args.public, fname)
            ours = without_trailing_commas(src, work) if kind == "lower-distance" else src
            cases.append((name, kind, ours, opts, (src, ["--format", fmt] + opts)))
    if args.manifest:
        folder = os.path.dirname(os.path.abspath(args.manifest))
        with open(args.manifest) as f:
            manifest = json.load(f)
        for name, case in manifest["cases"].items():
            if case.get("kind") != "rips" or case["peer"]["tool"] != "ripser":
                continue
            cases.append((name, case["ours"]["type"], os.path.join(folder, case["ours"]["file"]), [],
                          (os.path.join(folder, case["peer"]["file"]), case["peer"]["args"])))
    print(f"load average before: {os.getloadavg()[0]:.2f}")
    print("input              p=2 (s)  p=3 (s)  p3/p2  ripser-coeff p=3 (s)  ours/ripser  same intervals")
    for label, kind, path, extra, peer in cases:
        times = {2: [], 3: [], "r": []}
        ours_out = {p: os.path.join(work, f"p{p}") for p in (2, 3)}
        peer_text = os.path.join(work, "ripser.txt")
        for _ in range(args.runs):
            for p in (2, 3):
                times[p].append(wall([args.binary, kind, path, ours_out[p], args.engine, "--modulus", str(p),
                                      "--quiet", *extra]))
            if ripser and peer:
                with open(peer_text, "w") as out:
                    times["r"].append(wall([ripser, *peer[1], "--modulus", "3", peer[0]], stdout=out))
        t2, t3 = statistics.median(times[2]), statistics.median(times[3])
        line = f"{label[:17]:<17} {t2:8.3f} {t3:8.3f} {t3 / t2:6.2f}"
        if times["r"]:
            tr = statistics.median(times["r"])
            dims = list(range(int(peer[1][peer[1].index("--dim") + 1]) + 1))
            run.ripser_to_layout(peer_text, os.path.join(work, "ripser"), dims)
            differ = public.compare(ours_out[3], os.path.join(work, "ripser"), dims)
            line += f"  {tr:20.3f}  {t3 / tr:11.2f}  {'yes' if differ is None else 'NO: ' + differ}"
        print(line, flush=True)
    print(f"load average after: {os.getloadavg()[0]:.2f}")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
