"""The Python package against the command line and the peers installed in
this Python (GUDHI; the ripser program): time and peak memory, each
measurement in a fresh interpreter, ours and the peer alternately, medians.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py --binary build/morsehom
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import textwrap
import time

# Peak memory as VmHWM, this process's own: ru_maxrss keeps what a parent
# held across exec, which would charge the launcher to the measured.
CHILD = """
import json, time, subprocess, sys
import numpy as np
def peak():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
data = {data}
{setup}
before = peak()
t = time.perf_counter()
{call}
took = time.perf_counter() - t
print(json.dumps({{"s": took, "mb": (peak() - before) / 1024}}))
"""


def measure_once(data, call):
    if isinstance(call, list):  # a program: its own peak from /usr/bin/time, launched by a small process
        t = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", *call], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              text=True, check=True)
        return {"s": time.perf_counter() - t, "mb": int(done.stderr.split()[-1]) / 1024}
    setup = call.split(";")[0] if call.startswith("import") else ""
    code = textwrap.dedent(CHILD.format(data=data, call=call, setup=setup))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    return json.loads(out.splitlines()[-1])


def median(xs):
    xs = sorted(xs)
    return xs[len(xs) // 2]


def measure_pair(ours, peer, repeat=3):
    """Ours and the peer alternately, medians of `repeat` each."""
    runs = {"ours": [], "peer": []}
    for _ in range(repeat):
        runs["ours"].append(measure_once(*ours))
        if peer is not None:
            runs["peer"].append(measure_once(*peer))
    return [{"s": median([r["s"] for r in rs]), "mb": median([r["mb"] for r in rs])} if rs else None
            for rs in (runs["ours"], runs["peer"])]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--size", type=int, default=2000)
    ap.add_argument("--small", type=int, default=500, help="the grid's side for the explicit store's rows")
    ap.add_argument("--points", type=int, default=2000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--rows", default="", help="only the rows whose name holds one of these comma-separated words")
    args = ap.parse_args()
    tmp = tempfile.mkdtemp()
    grid = os.path.join(tmp, "grid.npy")
    small = os.path.join(tmp, "small.npy")
    pts = os.path.join(tmp, "points.csv")
    subprocess.run([sys.executable, "-c", "import numpy as np; r = np.random.default_rng(0);"
                    f"np.save({grid!r}, r.random(({args.size}, {args.size})));"
                    f"np.save({small!r}, r.random(({args.small}, {args.small})));"
                    f"np.savetxt({pts!r}, r.random(({args.points}, 3)), fmt='%.17g', delimiter=',')"], check=True)
    g, sm = f"np.load({grid!r})", f"np.load({small!r})"
    p = f"np.loadtxt({pts!r}, delimiter=',')"
    b, out = args.binary, tmp + "/out"
    gudhi_rips = ("import gudhi; gudhi.RipsComplex(points=data, max_edge_length=0.3)"
                  ".create_simplex_tree(max_dimension=2).persistence()")
    # (name, ours, peer): ours in-process with the array already loaded, or
    # a program reading its file and writing its result files
    pairs = [
        ("cubical / command line npy", (g, "import morsehom; morsehom.cubical(data)"),
         (None, [b, "npy", grid, out, "--quiet"])),
        ("np.load + cubical / command line npy", ("None", f"import morsehom; morsehom.cubical(np.load({grid!r}))"),
         (None, [b, "npy", grid, out, "--quiet"])),
        ("cubical threads=1 / --threads 1", (g, "import morsehom; morsehom.cubical(data, threads=1)"),
         (None, [b, "npy", grid, out, "--quiet", "--threads", "1"])),
        ("cubical superlevel threshold=0.5 / the same options",
         (g, "import morsehom; morsehom.cubical(data, superlevel=True, threshold=0.5)"),
         (None, [b, "npy", grid, out, "--quiet", "--superlevel", "--threshold", "0.5"])),
        ("cubical locations / --locations", (g, "import morsehom; morsehom.cubical(data, locations=True)"),
         (None, [b, "npy", grid, out, "--quiet", "--locations"])),
        ("cubical cycles=10 / --cycles 10", (g, "import morsehom; morsehom.cubical(data, cycles=10)"),
         (None, [b, "npy", grid, out, "--quiet", "--cycles=10"])),
        ("cubical / gudhi.CubicalComplex", (g, "import morsehom; morsehom.cubical(data)"),
         (g, "import gudhi; gudhi.CubicalComplex(top_dimensional_cells=data).persistence()")),
        (f"cubical {args.small}² periodic / --periodic", (sm, "import morsehom; morsehom.cubical(data, periodic=True)"),
         (None, [b, "npy", small, out, "--quiet", "--periodic"])),
        (f"cubical {args.small}² modulus=3 / --modulus 3", (sm, "import morsehom; morsehom.cubical(data, modulus=3)"),
         (None, [b, "npy", small, out, "--quiet", "--modulus", "3"])),
        (f"cubical {args.small}² periodic modulus=3 / gudhi.PeriodicCubicalComplex field 3",
         (sm, "import morsehom; morsehom.cubical(data, periodic=True, modulus=3)"),
         (sm, "import gudhi; gudhi.PeriodicCubicalComplex(top_dimensional_cells=data, periodic_dimensions=[True, True])"
              ".persistence(homology_coeff_field=3)")),
        ("rips maxdim=1 / command line points --dim 1", (p, "import morsehom; morsehom.rips(data, maxdim=1)"),
         (None, [b, "points", pts, out, "--quiet", "--dim", "1"])),
        ("rips maxdim=1 / ripser program --dim 1", (p, "import morsehom; morsehom.rips(data, maxdim=1)"),
         (None, ["ripser", "--format", "point-cloud", "--dim", "1", pts])),
        ("rips maxdim=1 threshold=0.3 / ripser --threshold 0.3",
         (p, "import morsehom; morsehom.rips(data, maxdim=1, threshold=0.3)"),
         (None, ["ripser", "--format", "point-cloud", "--dim", "1", "--threshold", "0.3", pts])),
        ("rips maxdim=1 threshold=0.3 / gudhi.RipsComplex max_edge_length=0.3",
         (p, "import morsehom; morsehom.rips(data, maxdim=1, threshold=0.3)"), (p, gudhi_rips)),
        ("rips maxdim=1 threshold=0.15 modulus=3 / ripser-coeff --modulus 3",
         (p, "import morsehom; morsehom.rips(data, maxdim=1, threshold=0.15, modulus=3)"),
         (None, ["ripser-coeff", "--format", "point-cloud", "--dim", "1", "--threshold", "0.15", "--modulus", "3", pts])),
        ("rips maxdim=1 modulus=3 / ripser-coeff --modulus 3", (p, "import morsehom; morsehom.rips(data, maxdim=1, modulus=3)"),
         (None, ["ripser-coeff", "--format", "point-cloud", "--dim", "1", "--modulus", "3", pts])),
        ("rips maxdim=1 threshold=0.15 modulus=3 / command line points --modulus 3",
         (p, "import morsehom; morsehom.rips(data, maxdim=1, threshold=0.15, modulus=3)"),
         (None, [b, "points", pts, out, "--quiet", "--dim", "1", "--threshold", "0.15", "--modulus", "3"])),
    ]
    print(f"load: {' '.join(f'{x:.1f}' for x in os.getloadavg())} on {os.cpu_count()} cores; grid {args.size}^2 float64 "
          f"({args.size ** 2 * 8 / 2 ** 20:.0f} MB), {args.points} points in 3-d; medians of {args.repeat}, alternating")
    print(f"{'ours / peer':78s} {'ours':>16s} {'peer':>16s} {'time':>6s} {'peak':>6s}")
    words = [w for w in args.rows.split(",") if w]
    for name, ours, peer in pairs:
        if words and not any(w in name for w in words):
            continue
        try:
            o, q = measure_pair(ours, peer, args.repeat)
            print(f"{name:78s} {o['s']:7.2f} s {o['mb']:5.0f} MB {q['s']:7.2f} s {q['mb']:5.0f} MB "
                  f"{o['s'] / q['s']:6.2f} {o['mb'] / max(q['mb'], 1e-9):6.2f}", flush=True)
        except (subprocess.CalledProcessError, FileNotFoundError) as e:
            print(f"{name:78s} not run ({e.__class__.__name__})", flush=True)
    print(f"load at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
