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

CHILD = """
import json, resource, time, subprocess, sys
import numpy as np
data = {data}
{setup}
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t = time.perf_counter()
{call}
took = time.perf_counter() - t
grew = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
child = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(json.dumps({{"s": took, "mb": max(grew, child) / 1024}}))
"""


def measure(data, call, repeat=3):
    best = None
    for _ in range(repeat):
        setup = call.split(";")[0] if call.startswith("import") else ""
        code = textwrap.dedent(CHILD.format(data=data, call=call, setup=setup))
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
        r = json.loads(out.splitlines()[-1])
        best = r if best is None or r["s"] < best["s"] else best
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--size", type=int, default=2000)
    ap.add_argument("--points", type=int, default=2000)
    args = ap.parse_args()
    tmp = tempfile.mkdtemp()
    grid = os.path.join(tmp, "grid.npy")
    pts = os.path.join(tmp, "points.csv")
    subprocess.run([sys.executable, "-c", f"import numpy as np; np.save({grid!r}, np.random.default_rng(0).random(({args.size}, {args.size})));"
                    f"np.savetxt({pts!r}, np.random.default_rng(0).random(({args.points}, 3)), fmt='%.17g', delimiter=',')"], check=True)
    g = f"np.load({grid!r})"
    p = f"np.loadtxt({pts!r}, delimiter=',')"
    rows = [
        ("cubical", "morsehom.cubical", g, "import morsehom; morsehom.cubical(data)"),
        ("cubical", "morsehom command line (npy)", "None", f"subprocess.run([{args.binary!r}, 'npy', {grid!r}, {tmp + '/out'!r}], stdout=subprocess.DEVNULL, check=True)"),
        ("cubical", "gudhi.CubicalComplex", g, "import gudhi; gudhi.CubicalComplex(top_dimensional_cells=data).persistence()"),
        ("rips", "morsehom.rips maxdim=1", p, "import morsehom; morsehom.rips(data, maxdim=1)"),
        ("rips", "ripser program --dim 1", "None", f"subprocess.run(['ripser', '--format', 'point-cloud', '--dim', '1', {pts!r}], stdout=subprocess.DEVNULL, check=True)"),
        ("rips", "morsehom.rips maxdim=1 threshold=0.3", p, "import morsehom; morsehom.rips(data, maxdim=1, threshold=0.3)"),
        ("rips", "gudhi.RipsComplex max_edge_length=0.3", p, "import gudhi; gudhi.RipsComplex(points=data, max_edge_length=0.3).create_simplex_tree(max_dimension=2).persistence()"),
    ]
    print(f"load: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores; grid {args.size}^2, {args.points} points in 3-d")
    for family, name, data, call in rows:
        try:
            r = measure(data, call)
            print(f"{family:8s} {name:42s} {r['s']:7.3f} s {r['mb']:8.0f} MB")
        except (subprocess.CalledProcessError, FileNotFoundError) as e:
            print(f"{family:8s} {name:42s} not run ({e.__class__.__name__})")


if __name__ == "__main__":
    main()
