"""The Python package against the command line and the peers installed in
this Python (GUDHI; the ripser program): time and peak memory, each
measurement in a fresh interpreter.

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


def measure(data, call, repeat=3):
    runs = [measure_once(data, call) for _ in range(repeat)]
    return {"s": min(r["s"] for r in runs), "mb": min(r["mb"] for r in runs)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--size", type=int, default=2000)
    ap.add_argument("--points", type=int, default=2000)
    ap.add_argument("--rows", default="", help="only the rows whose name holds one of these comma-separated words")
    args = ap.parse_args()
    tmp = tempfile.mkdtemp()
    grid = os.path.join(tmp, "grid.npy")
    pts = os.path.join(tmp, "points.csv")
    subprocess.run([sys.executable, "-c", f"import numpy as np; np.save({grid!r}, np.random.default_rng(0).random(({args.size}, {args.size})));"
                    f"np.savetxt({pts!r}, np.random.default_rng(0).random(({args.points}, 3)), fmt='%.17g', delimiter=',')"], check=True)
    g = f"np.load({grid!r})"
    p = f"np.loadtxt({pts!r}, delimiter=',')"
    b, out = args.binary, tmp + "/out"
    rows = [
        # in-process: the array already loaded; the program: reading the .npy and writing its files
        ("cubical", "morsehom.cubical", g, "import morsehom; morsehom.cubical(data)"),
        ("cubical", "morsehom command line (npy)", None, [b, "npy", grid, out, "--quiet"]),
        ("cubical", "morsehom.cubical threads=1", g, "import morsehom; morsehom.cubical(data, threads=1)"),
        ("cubical", "morsehom command line --threads 1", None, [b, "npy", grid, out, "--quiet", "--threads", "1"]),
        ("cubical", "morsehom.cubical superlevel threshold=0.5", g,
         "import morsehom; morsehom.cubical(data, superlevel=True, threshold=0.5)"),
        ("cubical", "command line --superlevel --threshold 0.5", None,
         [b, "npy", grid, out, "--quiet", "--superlevel", "--threshold", "0.5"]),
        ("cubical", "gudhi.CubicalComplex", g, "import gudhi; gudhi.CubicalComplex(top_dimensional_cells=data).persistence()"),
        ("rips", "morsehom.rips maxdim=1", p, "import morsehom; morsehom.rips(data, maxdim=1)"),
        ("rips", "ripser program --dim 1", None, ["ripser", "--format", "point-cloud", "--dim", "1", pts]),
        ("rips", "morsehom.rips maxdim=1 threshold=0.3", p, "import morsehom; morsehom.rips(data, maxdim=1, threshold=0.3)"),
        ("rips", "ripser program --dim 1 --threshold 0.3", None,
         ["ripser", "--format", "point-cloud", "--dim", "1", "--threshold", "0.3", pts]),
        ("rips", "gudhi.RipsComplex max_edge_length=0.3", p, "import gudhi; gudhi.RipsComplex(points=data, max_edge_length=0.3).create_simplex_tree(max_dimension=2).persistence()"),
    ]
    print(f"load: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; grid {args.size}^2 float64 ({args.size ** 2 * 8 / 2 ** 20:.0f} MB), {args.points} points in 3-d")
    words = [w for w in args.rows.split(",") if w]
    for family, name, data, call in rows:
        if words and not any(w in name for w in words):
            continue
        try:
            r = measure(data, call)
            print(f"{family:8s} {name:42s} {r['s']:7.3f} s {r['mb']:8.0f} MB")
        except (subprocess.CalledProcessError, FileNotFoundError) as e:
            print(f"{family:8s} {name:42s} not run ({e.__class__.__name__})")


if __name__ == "__main__":
    main()
