#!/usr/bin/env python3
"""Time morsehom against Ripser on the public data sets others benchmark with.

The files are byte-for-byte copies of published data (origins in the README
next to them, ../shared/data by default). For every case ours and Ripser run
alternately under /usr/bin/time -v with the same options; the table shows
median wall time and median maximum resident set size, their ratios, and
whether both found the same intervals. Ripser computes in single precision
and prints six digits, so two values agree when they are within a relative
1e-5 (plus 1e-7 absolute), and Ripser's zero-length intervals, dropped
by its float rounding, are matched against ours at the same tolerance.

    python3 bench/public.py --binary build/morsehom [--data DIR] [--cases a,b]
"""

import argparse
import bisect
import datetime
import os
import shlex
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run  # noqa: E402  (the runner's timing and Ripser parsing)

DEFAULT_DATA = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "data"))

# name, file, our input type, Ripser's --format, options both take, what it is
CASES = [
    ("o3_1024", "o3_1024.txt", "points", "point-cloud", ["--dim", "3", "--threshold", "1.8"], "1024 points in R^9"),
    ("o3_4096", "o3_4096.txt", "points", "point-cloud", ["--dim", "3", "--threshold", "1.4"], "4096 points in R^9"),
    ("sphere_3_192", "sphere_3_192.lower_distance_matrix", "lower-distance", "lower-distance", ["--dim", "2"],
     "192 points on S^3"),
    ("random16_d6", "random_point_cloud_50_16.txt", "points", "point-cloud", ["--dim", "6"], "50 points in R^16"),
    ("random16_d7", "random_point_cloud_50_16.txt", "points", "point-cloud", ["--dim", "7"], "50 points in R^16"),
    ("dragon_2000", "dragon_2000.txt", "points", "point-cloud", ["--dim", "1"], "2000 points in R^3"),
    ("klein_400", "klein_bottle_400.txt", "points", "point-cloud", ["--dim", "2"], "400 points in R^3"),
    ("house104", "house104_distmat.txt", "distance", "distance", ["--dim", "2"], "445 x 445 matrix"),
    ("vicsek_300", "vicsek_300_1500of3000_distmat.txt", "distance", "distance", ["--dim", "2"], "300 x 300 matrix"),
    ("random20", "random20.lower_distance_matrix", "lower-distance", "lower-distance", ["--dim", "7"],
     "20 points, integer distances"),
]

REL, ABS = 1e-5, 1e-7


def close(a, b):
    if a == b:
        return True
    return abs(a - b) <= ABS + REL * max(abs(a), abs(b))


def intervals(name, dim):
    """(birth, death) pairs, death inf for a class that never dies."""
    out = []
    path = "%s_%d.txt" % (name, dim)
    if not os.path.exists(path):
        return out
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) < 2:
                continue
            b, d = float(p[0]), float(p[1])
            out.append((b, float("inf") if d == -1 else d))
    return out


def compare(ours_name, peer_name, dims):
    """None when the two agree in every dimension, else what differs."""
    for dim in dims:
        ours, peer = intervals(ours_name, dim), intervals(peer_name, dim)
        # Ours may keep intervals Ripser's float rounding made empty.
        ours = [iv for iv in ours if not close(iv[0], iv[1])]
        peer = [iv for iv in peer if not close(iv[0], iv[1])]
        if len(ours) != len(peer):
            return "dim %d: ours %d, Ripser %d intervals" % (dim, len(ours), len(peer))
        # Match each of ours to an unused one of Ripser's with close ends.
        peer.sort()
        keys = [iv[0] for iv in peer]
        used = [False] * len(peer)
        for b, d in sorted(ours):
            lo = bisect.bisect_left(keys, b - ABS - REL * abs(b) * 2)
            hit = None
            for k in range(lo, len(peer)):
                if keys[k] > b + ABS + REL * abs(b) * 2:
                    break
                if not used[k] and close(peer[k][0], b) and close(peer[k][1], d):
                    hit = k
                    break
            if hit is None:
                return "dim %d: ours has (%r, %r), Ripser not" % (dim, b, d)
            used[hit] = True
    return None


def reads_trailing_commas(binary, workdir):
    probe = os.path.join(workdir, "probe.txt")
    with open(probe, "w") as f:
        f.write("\n1,\n2,3,\n")
    r = subprocess.run([binary, "lower-distance", probe, "-"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    os.remove(probe)
    return r.returncode == 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--data", default=DEFAULT_DATA, help="directory of the data sets")
    ap.add_argument("--ripser", default="", help="ripser executable (default: from PATH)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cases", default="", help="comma-separated subset: " + ", ".join(c[0] for c in CASES))
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--work", default="")
    ap.add_argument("--write-results", default="", metavar="FILE", help="also write the table to FILE")
    args = ap.parse_args()

    binary = os.path.abspath(args.binary)
    ripser = run.find_ripser(args.ripser)
    if ripser is None:
        sys.exit("no ripser (Debian: apt-get install ripser)")
    wanted = [c.strip() for c in args.cases.split(",") if c.strip()]
    names = [c[0] for c in CASES]
    for w in wanted:
        if w not in names:
            sys.exit("no case %r (have: %s)" % (w, ", ".join(names)))
    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="bench-public-")
    os.makedirs(work, exist_ok=True)
    run.log("outputs in %s" % work)

    rows, failed = [], False
    for name, fname, ours_type, fmt, opts, what in CASES:
        if wanted and name not in wanted:
            continue
        src = os.path.join(args.data, fname)
        cdir = os.path.join(work, name)
        os.makedirs(cdir, exist_ok=True)
        ours_out, peer_out = os.path.join(cdir, "ours"), os.path.join(cdir, "ripser")
        for f in os.listdir(cdir):
            os.remove(os.path.join(cdir, f))
        ours_src = src
        if ours_type == "lower-distance" and not reads_trailing_commas(binary, cdir):
            # Ripser's rows end in a comma, which this build refuses: ours
            # reads the same numbers without them.
            ours_src = os.path.join(cdir, "input.txt")
            with open(src) as f, open(ours_src, "w") as g:
                g.writelines(line.rstrip().rstrip(",") + "\n" for line in f)
            what += "; ours without the trailing commas"
        progs = {
            "ours": ([binary, ours_type, ours_src, ours_out] + opts, None),
            "ripser": ([ripser, "--format", fmt] + opts + [src], peer_out + ".txt"),
        }
        times = {k: [] for k in progs}
        mems = {k: [] for k in progs}
        errors = {}
        for i in range(args.runs):
            for who, (cmd, stdout_path) in progs.items():
                if who in errors:
                    continue
                try:
                    t, m = run.timed(cmd, stdout_path, cdir, args.timeout)
                except run.RunError as e:
                    run.log("%s %s: %s" % (name, who, e))
                    errors[who] = str(e).splitlines()[0]
                    continue
                times[who].append(t)
                mems[who].append(m)
                run.log("%-14s run %d %-6s %8.2f s %8.0f MB" % (name, i + 1, who, t, m / 1024.0))
        dims = list(range(int(opts[opts.index("--dim") + 1]) + 1))
        row = {"case": name, "what": what, "opts": " ".join(opts)}
        for who in progs:
            row[who + "_t"] = statistics.median(times[who]) if times[who] else None
            row[who + "_m"] = statistics.median(mems[who]) if mems[who] else None
        if errors:
            row["agree"] = "NO: " + "; ".join("%s failed (%s)" % kv for kv in errors.items())
            failed = failed or "ours" in errors
        else:
            run.ripser_to_layout(peer_out + ".txt", peer_out, dims)
            diff = compare(ours_out, peer_out, dims)
            row["agree"] = "NO: " + diff if diff else "yes"
            failed = failed or diff is not None
        rows.append(row)

    lines = ["| data set | options | ours | Ripser | time | memory | same intervals |",
             "|---|---|---|---|---|---|---|"]
    ratios = []
    for r in rows:
        def fig(who):
            t, m = r[who + "_t"], r[who + "_m"]
            return "–" if t is None else "%s, %s" % (run.fmt_time(t), run.fmt_mem(m))
        tr = mr = "–"
        if r["ours_t"] is not None and r["ripser_t"] is not None:
            tr = run.fmt_ratio(r["ours_t"], r["ripser_t"], run.RESOLUTION)
            mr = run.fmt_ratio(r["ours_m"], r["ripser_m"])
            if r["ours_t"] >= run.RESOLUTION and r["ripser_t"] >= run.RESOLUTION:
                ratios.append(r["ours_t"] / r["ripser_t"])
        lines.append("| %s (%s) | `%s` | %s | %s | %s | %s | %s |" % (
            r["case"], r["what"], r["opts"], fig("ours"), fig("ripser"), tr, mr, r["agree"]))
    if ratios:
        geo = 1.0
        for x in ratios:
            geo *= x
        lines.append("")
        lines.append("Geometric mean of the time ratios: %.2f over %d cases." % (geo ** (1.0 / len(ratios)),
                                                                              len(ratios)))
    out = "\n".join(lines)
    print(out)
    if args.write_results:
        load = os.getloadavg()
        cmd = " ".join(shlex.quote(a) for a in [sys.executable, os.path.relpath(sys.argv[0])] + sys.argv[1:])
        with open(args.write_results, "w") as f:
            f.write("Medians of %d runs, ours and Ripser alternately, %s; load average at the end %.1f %.1f %.1f.\n\n"
                    % (args.runs, datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), *load))
            f.write(out + "\n\n    " + cmd + "\n")
        run.log("wrote %s" % args.write_results)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
