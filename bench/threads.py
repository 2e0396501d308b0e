#!/usr/bin/env python3
"""Speed-up against thread count: runs morsehom on each input at every
thread count, the counts taken in turn within each round (so that they share
the machine's load), medians of the rounds, and checks that every count
writes the same result files byte for byte.

    python3 bench/threads.py --binary build/morsehom [--threads 1,2,4,8,15] [--runs 3] \
        TYPE:FILE[:extra args] ...

Example: python3 bench/threads.py npy:/data/smooth256.npy simtop:/data/block.simtop.txt
"""
import argparse
import filecmp
import glob
import os
import statistics
import subprocess
import sys
import tempfile


def timed(cmd):
    """Wall seconds and maximum resident set (KB) from /usr/bin/time."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", t.name] + cmd, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall, rss = t.read().split()[-2:]
    return float(wall), int(rss)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("inputs", nargs="+", help="TYPE:FILE[:extra args separated by spaces]")
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--threads", default="1,2,4,8,15")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    counts = [int(c) for c in args.threads.split(",")]
    work = tempfile.mkdtemp(prefix="morsehom-threads-")
    load = os.getloadavg()
    print("load average before: %.1f %.1f %.1f, %d cores" % (load + (os.cpu_count(),)))
    print("| input | " + " | ".join("%d threads" % c for c in counts) + " | memory at %d / at 1 | same bytes |"
          % counts[-1])
    print("|---|" + "---|" * (len(counts) + 2))
    for item in args.inputs:
        kind, path, *extra = item.split(":", 2)
        extra = extra[0].split() if extra else []
        times = {c: [] for c in counts}
        rss = {c: [] for c in counts}
        for _ in range(args.runs):
            for c in counts:
                out = os.path.join(work, "t%d" % c)
                w, m = timed([args.binary, kind, path, out, "--threads", str(c)] + extra)
                times[c].append(w)
                rss[c].append(m)
        same = True
        for c in counts[1:]:
            for f in glob.glob(os.path.join(work, "t%d_*.txt" % counts[0])):
                g = f.replace("t%d_" % counts[0], "t%d_" % c)
                same = same and os.path.exists(g) and filecmp.cmp(f, g, shallow=False)
        base = statistics.median(times[counts[0]])
        cells = ["%.2f s" % base] + ["%.2f s (%.2fx)" % (statistics.median(times[c]), base / statistics.median(times[c]))
                                      for c in counts[1:]]
        mem = statistics.median(rss[counts[-1]]) / statistics.median(rss[counts[0]])
        print("| %s %s | %s | %.2f | %s |" % (kind, os.path.basename(path), " | ".join(cells), mem,
                                              "yes" if same else "NO"))
        sys.stdout.flush()
    load = os.getloadavg()
    print("load average after: %.1f %.1f %.1f" % load)


if __name__ == "__main__":
    main()
