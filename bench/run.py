#!/usr/bin/env python3
"""Time morsehom against a peer tool on the cases written by generate.py.

For every case, ours and the peer run alternately (ours, peer, ours, ...),
each under /usr/bin/time -v; the table shows median wall time and median
maximum resident set size, and whether both found the same intervals.
Standard library only; installs nothing. A peer that is missing makes its
case run ours only.

    python3 bench/run.py --binary build/morsehom --data DIR [--quick]
"""

import argparse
import collections
import datetime
import json
import os
import platform
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS_DIR = os.path.join(HERE, "peers")
TIME = "/usr/bin/time"

PEER_NAMES = {
    "gudhi-cubical": "GUDHI cubical",
    "gudhi-simplex": "GUDHI simplex tree",
    "gudhi-ricci": "GUDHI simplex tree",
    "ripser": "Ripser",
    "morsehom-s": "morsehom engine s",
    "cubicalripser": "CubicalRipser (T)",
    "morsehom-scubtop": "morsehom scubtop",
}


def log(msg):
    print(msg, file=sys.stderr, flush=True)


# ------------------------------------------------------------ peers

def gudhi_version(python):
    try:
        r = subprocess.run([python, "-c", "import gudhi, numpy; print(gudhi.__version__)"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           universal_newlines=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return r.stdout.strip() if r.returncode == 0 else None


def find_ripser(given):
    if given:
        return given if os.access(given, os.X_OK) else None
    return shutil.which("ripser")


def find_cubicalripser(given):
    """The T-construction build of CubicalRipser: given, on the PATH, or in
    the peers-bin directory beside the checkout."""
    for c in ([given] if given else
              [shutil.which("tcubicalripser"),
               os.path.join(HERE, "..", "..", "peers-bin", "tcubicalripser")]):
        if c and os.access(c, os.X_OK):
            return os.path.abspath(c)
    return None


def cubicalripser_to_layout(csv_path, outname, dims):
    """CubicalRipser's `dim,birth,death,...` rows into NAME_k.txt files; a
    death above 1e300 never dies."""
    per_dim = {d: [] for d in dims}
    with open(csv_path) as f:
        for line in f:
            parts = line.strip().split(",")
            if len(parts) < 3:
                continue
            try:
                d, b, death = int(float(parts[0])), float(parts[1]), float(parts[2])
            except ValueError:
                continue  # a header row
            fmt = lambda x: "%d" % x if x == int(x) else repr(x)
            per_dim.setdefault(d, []).append("%s %s\n" % (fmt(b), "-1" if death > 1e300 else fmt(death)))
    for d, lines in per_dim.items():
        with open("%s_%d.txt" % (outname, d), "w") as f:
            f.writelines(lines)


class Peers:
    def __init__(self, args):
        self.binary = os.path.abspath(args.binary)
        self.python = args.peer_python
        self.gudhi = gudhi_version(self.python)
        self.ripser = find_ripser(args.ripser)
        self.cubicalripser = find_cubicalripser(args.cubicalripser)
        self.binary = os.path.abspath(args.binary)
        self.engine = args.engine

    def available(self, tool):
        if tool.startswith("gudhi"):
            return self.gudhi is not None
        if tool == "ripser":
            return self.ripser is not None
        if tool == "cubicalripser":
            return self.cubicalripser is not None
        if tool in ("morsehom-s", "morsehom-scubtop"):
            return True
        return False

    def command(self, peer, data, outname):
        src = os.path.join(data, peer["file"])
        if peer["tool"] == "cubicalripser":
            # pairs in a CSV file, converted after the timed run
            return [self.cubicalripser, "--maxdim", "3", "--output", outname + ".csv", src], None
        if peer["tool"] == "morsehom-scubtop":
            return [self.binary, "scubtop", src, outname, self.engine], None
        if peer["tool"] == "gudhi-cubical":
            return [self.python, "-B", os.path.join(PEERS_DIR, "gudhi_cubical.py"), src, outname], None
        if peer["tool"] == "gudhi-simplex":
            return [self.python, "-B", os.path.join(PEERS_DIR, "gudhi_simplex.py"), src, outname], None
        if peer["tool"] == "gudhi-ricci":
            return [self.python, "-B", os.path.join(PEERS_DIR, "gudhi_ricci.py"), src,
                    os.path.join(data, peer["edges"]), outname], None
        if peer["tool"] == "ripser":
            # Ripser prints its intervals; converted after the timed run.
            return [self.ripser] + peer.get("args", []) + [src], outname + ".ripser.txt"
        if peer["tool"] == "morsehom-s":
            # The explicit store with no reduction: what the fast path must equal.
            return [self.binary, peer["type"], src, outname, "s"], None
        raise ValueError("unknown peer tool %r" % peer["tool"])


def ripser_to_layout(text_path, outname, dims):
    """Ripser's ` [b,d)` / ` [b, )` lines into NAME_k.txt files."""
    per_dim = {d: [] for d in dims}
    dim = None
    head = re.compile(r"persistence intervals in dim (\d+):")
    pair = re.compile(r"^\s*\[([^,]+),\s*([^)]*)\)")
    with open(text_path) as f:
        for line in f:
            m = head.search(line)
            if m:
                dim = int(m.group(1))
                per_dim.setdefault(dim, [])
                continue
            m = pair.match(line)
            if m and dim is not None:
                death = m.group(2).strip() or "-1"
                per_dim[dim].append("%s %s\n" % (m.group(1).strip(), death))
    for d, lines in per_dim.items():
        with open("%s_%d.txt" % (outname, d), "w") as f:
            f.writelines(lines)


# ------------------------------------------------------------ timing

def parse_time_v(path):
    wall = rss = None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("Elapsed (wall clock) time"):
                val = line.rsplit(" ", 1)[1]
                secs = 0.0
                for part in val.split(":"):
                    secs = secs * 60 + float(part)
                wall = secs
            elif line.startswith("Maximum resident set size"):
                rss = int(line.rsplit(" ", 1)[1])
    return wall, rss


class RunError(Exception):
    pass


def timed(cmd, stdout_path, workdir, timeout):
    tfile = os.path.join(workdir, "time.txt")
    errfile = os.path.join(workdir, "stderr.txt")
    full = [TIME, "-v", "-o", tfile] + cmd
    with open(stdout_path or os.devnull, "w") as out, open(errfile, "w") as err:
        # Own process group, so a timeout stops the timed program too.
        p = subprocess.Popen(full, stdout=out, stderr=err, cwd=workdir, start_new_session=True)
        try:
            rc = p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            raise RunError("timed out after %g s\n%s" % (timeout, " ".join(map(shlex.quote, cmd))))
    if rc != 0:
        with open(errfile) as f:
            tail = f.read()[-2000:]
        raise RunError("exit %d\n%s\n%s" % (rc, " ".join(map(shlex.quote, cmd)), tail))
    wall, rss = parse_time_v(tfile)
    if wall is None or rss is None:
        raise RunError("no timing from %s" % TIME)
    return wall, rss


# ------------------------------------------------------------ comparison

def read_intervals(name, dim):
    path = "%s_%d.txt" % (name, dim)
    out = collections.Counter()
    if not os.path.exists(path):
        return out  # an empty dimension may have no file
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            vals = []
            for p in parts[:2]:
                x = float(p)
                vals.append(int(x) if x == int(x) else x)
            out[tuple(vals)] += 1
    return out


def compare(ours, peer, dims):
    """None if equal in every dimension, else a short description."""
    for d in dims:
        a, b = read_intervals(ours, d), read_intervals(peer, d)
        if a == b:
            continue
        only_a = sorted((a - b).elements())
        only_b = sorted((b - a).elements())
        msg = "dim %d: ours %d, peer %d intervals" % (d, sum(a.values()), sum(b.values()))
        if only_a:
            msg += "; only ours: %d, first (%s)" % (len(only_a), ", ".join(map(str, only_a[0])))
        if only_b:
            msg += "; only peer: %d, first (%s)" % (len(only_b), ", ".join(map(str, only_b[0])))
        return msg
    return None


def interval_count(name, dims):
    return sum(sum(read_intervals(name, d).values()) for d in dims)


# ------------------------------------------------------------ report

# /usr/bin/time reports hundredths of a second.
RESOLUTION = 0.01


def fmt_time(t):
    if t is None:
        return "–"
    return "< 0.01 s" if t < RESOLUTION else "%.2f s" % t


def fmt_mem(kb):
    return "–" if kb is None else "%.0f MB" % (kb / 1024.0)


def fmt_ratio(a, b, floor=0):
    if a is None or b is None:
        return "–"
    if b < floor or b == 0:
        return "> %.0f" % (a / floor) if floor and a > 0 else "–"
    return "%.2f" % (a / b)


def table(rows):
    head = ["case", "size", "peer", "ours time", "peer time", "time ratio",
            "ours RSS", "peer RSS", "memory ratio", "intervals agree"]
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join("---" for _ in head) + "|"]
    for r in rows:
        cells = [r["case"], r["size"], r["peer"],
                 fmt_time(r["ours_t"]), fmt_time(r["peer_t"]), fmt_ratio(r["ours_t"], r["peer_t"], RESOLUTION),
                 fmt_mem(r["ours_m"]), fmt_mem(r["peer_m"]), fmt_ratio(r["ours_m"], r["peer_m"]),
                 r["agree"]]
        lines.append("| " + " | ".join(c.replace("|", "/") for c in cells) + " |")
    return "\n".join(lines)


def first_line(cmd):
    try:
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           universal_newlines=True, timeout=30)
        return r.stdout.strip().splitlines()[0] if r.stdout.strip() else "?"
    except (OSError, subprocess.TimeoutExpired):
        return "?"


def compiler_of(binary):
    """The compiler recorded in the build tree next to the binary, else c++."""
    cache = os.path.join(os.path.dirname(os.path.abspath(binary)), "CMakeCache.txt")
    cxx, build = "c++", None
    if os.path.exists(cache):
        with open(cache) as f:
            for line in f:
                if line.startswith("CMAKE_CXX_COMPILER:"):
                    cxx = line.split("=", 1)[1].strip()
                elif line.startswith("CMAKE_BUILD_TYPE:"):
                    build = line.split("=", 1)[1].strip()
    return first_line([cxx, "--version"]), build


def machine_section(args, peers):
    cpu, cores = "?", os.cpu_count()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = "?"
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    mem = "%.1f GiB" % (int(line.split()[1]) / 1024.0 / 1024.0)
                    break
    except OSError:
        pass
    compiler, build = compiler_of(args.binary)
    try:
        r = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version}\\n",
                            "python3-gudhi", "ripser"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, universal_newlines=True, timeout=30)
        dpkg = ", ".join(r.stdout.split("\n")[:-1]) or "not installed"
    except (OSError, subprocess.TimeoutExpired):
        dpkg = "dpkg-query unavailable"
    lines = [
        "## Machine",
        "",
        "- CPU: %s, %s logical cores" % (cpu, cores),
        "- Memory: %s" % mem,
        "- Kernel: %s %s" % (platform.system(), platform.release()),
        "- Compiler: %s%s" % (compiler, ", build type %s" % build if build else ""),
        "- GUDHI (python module): %s" % (peers.gudhi or "not available"),
        "- Ripser: %s (it has no --version)" % (peers.ripser or "not available"),
        "- CubicalRipser (T-construction): %s" % (peers.cubicalripser or "not available"),
        "- Debian packages: %s" % dpkg,
    ]
    return "\n".join(lines)


# ------------------------------------------------------------ main

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", default="build/morsehom", help="morsehom executable")
    ap.add_argument("--data", required=True, help="directory written by generate.py")
    ap.add_argument("--quick", action="store_true", help="use the quick variants")
    ap.add_argument("--runs", type=int, default=3, help="runs of each program per case")
    ap.add_argument("--cases", default="", help="comma-separated subset of the cases")
    ap.add_argument("--engine", default="a", help="morsehom engine letter (a, s, r, c)")
    ap.add_argument("--work", default="", help="directory for outputs (default: a new /tmp dir)")
    ap.add_argument("--timeout", type=float, default=None, help="seconds allowed per run")
    ap.add_argument("--peer-python", default="/usr/bin/python3", help="python with gudhi")
    ap.add_argument("--ripser", default="", help="ripser executable (default: from PATH)")
    ap.add_argument("--cubicalripser", default="",
                    help="CubicalRipser T-construction executable (default: tcubicalripser on the PATH "
                         "or in ../peers-bin)")
    ap.add_argument("--no-peer", action="store_true", help="run ours only")
    ap.add_argument("--write-results", default="", metavar="FILE",
                    help="also write the table and machine details to FILE")
    args = ap.parse_args()

    if not os.access(TIME, os.X_OK):
        sys.exit("%s is needed (Debian: apt-get install time)" % TIME)
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("no executable at %s" % binary)
    data = os.path.abspath(args.data)
    mpath = os.path.join(data, "manifest_quick.json" if args.quick else "manifest.json")
    if not os.path.exists(mpath):
        sys.exit("no %s; run generate.py%s first" % (mpath, " --quick" if args.quick else ""))
    with open(mpath) as f:
        cases = json.load(f)["cases"]
    if args.cases:
        wanted = [c.strip() for c in args.cases.split(",") if c.strip()]
        for c in wanted:
            if c not in cases:
                sys.exit("case %r not in %s (have: %s)" % (c, mpath, ", ".join(cases)))
        cases = {c: cases[c] for c in cases if c in wanted}

    peers = Peers(args)
    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="bench-run-")
    os.makedirs(work, exist_ok=True)
    log("outputs in %s" % work)

    rows, failed = [], False
    for name, case in cases.items():
        cdir = os.path.join(work, name)
        os.makedirs(cdir, exist_ok=True)
        for f in os.listdir(cdir):  # results of an earlier invocation must not count
            if f.startswith(("ours", "peer")):
                os.remove(os.path.join(cdir, f))
        ours_out = os.path.join(cdir, "ours")
        ours_cmd = [binary, case["ours"]["type"], os.path.join(data, case["ours"]["file"]),
                    ours_out, args.engine]
        if case["ours"]["type"] == "ricci":
            # ricci names its results after the edge file: a copy named "ours"
            shutil.copyfile(os.path.join(data, case["ours"]["edges"]), ours_out)
        # Every peer of the case runs in turn with ours (ours, peer 1, peer 2,
        # ours, ...); one row per peer, ours' figures shared.
        peer_list = case.get("peers", [case["peer"]])
        progs = collections.OrderedDict()
        progs["ours"] = {"cmd": ours_cmd, "stdout": None, "t": [], "m": []}
        labels = []
        for k, peer in enumerate(peer_list):
            tool = peer["tool"]
            use_peer = not args.no_peer and peers.available(tool)
            label = PEER_NAMES.get(tool, tool) + ("" if use_peer else " (not run)" if args.no_peer else " (absent)")
            key = "peer%d" % k
            labels.append((key, label, use_peer, tool))
            if use_peer:
                cmd, stdout_path = peers.command(peer, data, os.path.join(cdir, key))
                progs[key] = {"cmd": cmd, "stdout": stdout_path, "t": [], "m": []}
        # A program that fails is not run again; the others carry on, so
        # their timings still show.
        errors = {}
        for i in range(args.runs):
            for who, prog in progs.items():
                if who in errors:
                    continue
                try:
                    t, m = timed(prog["cmd"], prog["stdout"], cdir, args.timeout)
                except RunError as e:
                    log("%s %s: %s" % (name, who, e))
                    errors[who] = str(e).splitlines()[0]
                    continue
                prog["t"].append(t)
                prog["m"].append(m)
                log("%-16s run %d  %-6s %8.2f s %8.0f MB" % (name, i + 1, who, t, m / 1024.0))
        ours = progs["ours"]
        for key, label, use_peer, tool in labels:
            row = {"case": name, "size": case.get("size", ""), "peer": label,
                   "ours_t": None, "peer_t": None, "ours_m": None, "peer_m": None}
            peer_out = os.path.join(cdir, key)
            errs = {w: e for w, e in errors.items() if w in ("ours", key)}
            if errs:
                row["agree"] = "NO: " + "; ".join("%s failed (%s)" % kv for kv in errs.items())
                failed = True
            elif not os.path.exists(ours_out + "_betti.txt"):
                row["agree"] = "NO: morsehom wrote no results"
                failed = True
            elif use_peer:
                if tool == "ripser":
                    ripser_to_layout(progs[key]["stdout"], peer_out, case["dims"])
                elif tool == "cubicalripser":
                    cubicalripser_to_layout(peer_out + ".csv", peer_out, case["dims"])
                diff = compare(ours_out, peer_out, case["dims"])
                if diff:
                    row["agree"] = "NO: " + diff
                    failed = True
                else:
                    row["agree"] = "yes (%d intervals)" % interval_count(ours_out, case["dims"])
            else:
                row["agree"] = "– (no peer)"
            if ours["t"]:
                row["ours_t"], row["ours_m"] = statistics.median(ours["t"]), statistics.median(ours["m"])
            if use_peer and progs[key]["t"]:
                row["peer_t"], row["peer_m"] = statistics.median(progs[key]["t"]), statistics.median(progs[key]["m"])
            rows.append(row)

    out = table(rows)
    print(out)
    if args.write_results:
        cmd = " ".join(shlex.quote(a) for a in [sys.executable, os.path.relpath(sys.argv[0])] + sys.argv[1:])
        text = [
            "# Benchmark results",
            "",
            "Median of %d run(s) per program; wall time and maximum resident set size from "
            "`/usr/bin/time -v`. Ratios are ours / peer (below 1: ours is faster or smaller). "
            "morsehom engine `%s`%s." % (args.runs, args.engine,
                                         ", quick variants" if args.quick else ""),
            "",
            out,
            "",
            machine_section(args, peers),
            "",
            "Date: %s" % datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
            "",
            "Command:",
            "",
            "    " + cmd,
            "",
        ]
        with open(args.write_results, "w") as f:
            f.write("\n".join(text))
        log("wrote %s" % args.write_results)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
