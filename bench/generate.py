#!/usr/bin/env python3
"""Write the benchmark inputs into a directory.

Every case is written in morsehom's format and in its peer's format, and a
manifest (manifest.json, or manifest_quick.json with --quick) tells run.py
how to run both. Standard library only, fixed seeds: any python3 >= 3.6
writes the same files.

    python3 bench/generate.py DIR [--quick] [--cases a,b,...]
"""

import argparse
import array
import json
import math
import operator
import os
import random
import struct
import sys
import time

# Full size and quick variants. The quick grids are deliberately not square:
# an axis-order slip between ours and the peer shows up there.
SIZES = {
    "full": {
        "cubical2d": {"extents": (1000, 1000)},
        "cubical3d": {"extents": (128, 128, 128), "bumps": 40},
        "cubical3d_random": {"extents": (128, 128, 128)},
        "cubical3d_256": {"extents": (256, 256, 256), "bumps": 60},
        "cubmov": {"side": 100, "frames": 500, "fill": 0.5},
        "rips_sphere": {"points": 192},
        "rips_cube": {"points": 2000, "target": 4_000_000},
        "simplicial_cube": {"n": 55},
        "rips_s3": {"points": 192},
        "rips_cube1000": {"points": 1000},
        "rips_witness": {"points": 1000},
        "rips_timeser": {"points": 1000},
        "simplicial_random": {"n": 55},
        "simplicial_smooth": {"n": 55, "bumps": 12},
        "ricci_cube": {"n": 55},
    },
    "quick": {
        "cubical2d": {"extents": (120, 80)},
        "cubical3d": {"extents": (24, 20, 16), "bumps": 12},
        "cubical3d_random": {"extents": (20, 18, 16)},
        "cubical3d_256": {"extents": (32, 30, 28), "bumps": 12},
        "cubmov": {"side": 12, "frames": 30, "fill": 0.5},
        "rips_sphere": {"points": 60},
        "rips_cube": {"points": 400, "target": 20_000},
        "simplicial_cube": {"n": 10},
        "rips_s3": {"points": 40},
        "rips_cube1000": {"points": 200},
        "rips_witness": {"points": 200},
        "rips_timeser": {"points": 200},
        "simplicial_random": {"n": 10},
        "simplicial_smooth": {"n": 10, "bumps": 4},
        "ricci_cube": {"n": 10},
    },
}

CASES = ["cubical2d", "cubical3d", "cubical3d_random", "cubical3d_256", "cubmov",
         "rips_sphere", "rips_cube", "simplicial_cube",
         "rips_s3", "rips_cube1000", "rips_witness", "rips_timeser",
         "simplicial_random", "simplicial_smooth", "ricci_cube"]

SEEDS = {
    "cubical2d": 20240611,
    "cubical3d": 20240612,
    "cubical3d_random": 20240616,
    "cubical3d_256": 20240617,
    "cubmov": 20240618,
    "rips_sphere": 20240613,
    "rips_cube": 20240614,
    "simplicial_cube": 20240615,
    "rips_s3": 20240616,
    "rips_cube1000": 20240617,
    "rips_witness": 20240618,
    "rips_timeser": 20240619,
    "simplicial_random": 20240616,
    "simplicial_smooth": 20240617,
    "ricci_cube": 20240618,
}

# Distances become integer step counts; with distScale 0 and step 1 the
# integers in the file are the edge births for both programs.
DIST_STEP = 0.001


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def human(n):
    if n >= 1_000_000:
        return "%.2fM" % (n / 1e6)
    if n >= 10_000:
        return "%.0fk" % (n / 1e3)
    return str(n)


# ---------------------------------------------------------------- cubical

def write_cubtop(path, extents, births):
    """births: flat list, first axis fastest (the cubtop order)."""
    row = extents[0]
    with open(path, "w") as f:
        f.write("%d\n%s\n" % (len(extents), " ".join(map(str, extents))))
        for s in range(0, len(births), row):
            f.write(" ".join(map(str, births[s:s + row])))
            f.write("\n")


def cubical2d(out, name, size):
    rng = random.Random(SEEDS["cubical2d"])
    extents = size["extents"]
    count = extents[0] * extents[1]
    births = [rng.randint(1, 1000) for _ in range(count)]
    return cubical_case(out, name, extents, births)


def cubical3d_random(out, name, size):
    rng = random.Random(SEEDS["cubical3d_random"])
    extents = size["extents"]
    births = [rng.randint(1, 1000) for _ in range(extents[0] * extents[1] * extents[2])]
    return cubical_case(out, name, extents, births, gudhi=False)


def smooth_field(extents, nbumps, rng):
    """Sum of Gaussian bumps, separable per axis, first axis fastest."""
    nx, ny, nz = extents
    amps, gx, gy, gz = [], [], [], []
    for _ in range(nbumps):
        cx, cy, cz = (rng.uniform(0, e - 1) for e in extents)
        width = rng.uniform(5.0, 20.0)
        sign = 1.0 if rng.random() < 0.5 else -1.0
        amps.append(sign * rng.uniform(0.3, 1.0))
        k = -0.5 / (width * width)
        gx.append([math.exp(k * (i - cx) ** 2) for i in range(nx)])
        gy.append([math.exp(k * (i - cy) ** 2) for i in range(ny)])
        gz.append([math.exp(k * (i - cz) ** 2) for i in range(nz)])
    # Per x, the bump factors as one vector: a row is nx dot products.
    gx_t = [list(col) for col in zip(*gx)]
    mul = operator.mul
    values = []
    for z in range(nz):
        az = [a * g[z] for a, g in zip(amps, gz)]
        for y in range(ny):
            c = [a * g[y] for a, g in zip(az, gy)]
            values.extend(sum(map(mul, c, col)) for col in gx_t)
    return values


def cubical3d(out, name, size, seed="cubical3d", gudhi=True):
    rng = random.Random(SEEDS[seed])
    extents = size["extents"]
    field = smooth_field(extents, size["bumps"], rng)
    lo, hi = min(field), max(field)
    scale = 999.0 / (hi - lo)
    births = [1 + int(round((v - lo) * scale)) for v in field]
    return cubical_case(out, name, extents, births, gudhi)


def cubical3d_256(out, name, size):
    return cubical3d(out, name, size, "cubical3d_256", gudhi=False)


def write_npy(path, extents, births):
    """float64 array, C order with the extents reversed: the cubtop order."""
    shape = tuple(reversed(extents))
    header = "{'descr': '<f8', 'fortran_order': False, 'shape': %s, }" % (shape,)
    header += " " * ((64 - (10 + len(header) + 1) % 64) % 64) + "\n"
    with open(path, "wb") as f:
        f.write(b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode("latin1"))
        step = 1 << 20
        for s in range(0, len(births), step):
            f.write(array.array("d", births[s:s + step]).tobytes())


def cubical_case(out, name, extents, births, gudhi=True):
    path = os.path.join(out, name + ".cubtop.txt")
    write_cubtop(path, extents, births)
    npy = os.path.join(out, name + ".npy")
    write_npy(npy, extents, births)
    # GUDHI reads the same text file (numpy.fromfile), no second copy;
    # CubicalRipser (T-construction, the cubtop rule) reads the .npy.
    peers = [{"tool": "cubicalripser", "file": os.path.basename(npy)}]
    if gudhi:
        peers.insert(0, {"tool": "gudhi-cubical", "file": os.path.basename(path)})
    return {
        "kind": "cubical",
        "ours": {"type": "cubtop", "file": os.path.basename(path)},
        "peer": peers[0],
        "peers": peers,
        "dims": list(range(len(extents) + 1)),
        "size": "%s grid, %s cubes" % ("x".join(map(str, extents)), human(len(births))),
    }


def cubmov(out, name, size):
    """A film: pixel (x, y) of frame t is the cube (x, y, t), born at t."""
    rng = random.Random(SEEDS["cubmov"])
    side, frames, fill = size["side"], size["frames"], size["fill"]
    path = os.path.join(out, name + ".cubmov.txt")
    count = 0
    with open(path, "w") as f:
        f.write("3\n")
        for t in range(1, frames + 1):
            rows = []
            for y in range(side):
                for x in range(side):
                    if rng.random() < fill:
                        rows.append("%d %d %d %d\n" % (x, y, t, t))
            count += len(rows)
            f.write("".join(rows))
    return {
        "kind": "cubical",
        "ours": {"type": "cubmov", "file": os.path.basename(path)},
        # the same cubes read as a sparse list in one go
        "peer": {"tool": "morsehom-scubtop", "file": os.path.basename(path)},
        "dims": [0, 1, 2, 3],
        "size": "%d frames of %dx%d, %s cubes" % (frames, side, side, human(count)),
    }


# ------------------------------------------------------------------- rips

def step_matrix(points, unit=DIST_STEP):
    n = len(points)
    m = [[0] * n for _ in range(n)]
    for i in range(n):
        pi = points[i]
        mi = m[i]
        for j in range(i):
            d = math.sqrt(sum((a - b) ** 2 for a, b in zip(pi, points[j])))
            s = int(math.ceil(d / unit))
            mi[j] = s
            m[j][i] = s
    return m


def write_rips(out, name, m, max_steps, threshold, max_dim=2):
    n = len(m)
    ours = os.path.join(out, name + ".distmat.txt")
    with open(ours, "w") as f:
        # n, distScale 0, step 1, maxSteps, maxDim (H_k needs dimension k + 1).
        f.write("%d\n0 1 %d %d\n" % (n, max_steps, max_dim))
        for row in m:
            f.write(" ".join(map(str, row)))
            f.write("\n")
    peer = os.path.join(out, name + ".lower.txt")
    with open(peer, "w") as f:
        for i in range(1, n):
            f.write(" ".join(map(str, m[i][:i])))
            f.write("\n")
    args = ["--format", "lower-distance", "--dim", str(max_dim - 1)]
    if threshold:
        args += ["--threshold", str(max_steps)]
    return {
        "kind": "rips",
        "ours": {"type": "distmat", "file": os.path.basename(ours)},
        "peer": {"tool": "ripser", "file": os.path.basename(peer), "args": args},
        "dims": list(range(max_dim)),
    }


def count_simplices(n, pairs_sorted, upto):
    """Vertices + edges + triangles of the clique complex of edges <= upto."""
    masks = [0] * n
    edges = []
    for s, i, j in pairs_sorted:
        if s > upto:
            break
        masks[i] |= 1 << j  # i < j: only higher neighbours
        edges.append((i, j))
    tri = 0
    for i, j in edges:
        tri += bin(masks[i] & masks[j]).count("1")
    return n + len(edges) + tri, len(edges), tri


def sphere_points(rng, n, axes):
    """n points uniform on the unit sphere in `axes` dimensions."""
    pts = []
    while len(pts) < n:
        v = [rng.gauss(0.0, 1.0) for _ in range(axes)]
        r = math.sqrt(sum(x * x for x in v))
        if r > 1e-9:
            pts.append([x / r for x in v])
    return pts


def rips_sphere(out, name, size):
    pts = sphere_points(random.Random(SEEDS["rips_sphere"]), size["points"], 3)
    m = step_matrix(pts)
    n = len(pts)
    # No threshold: maxSteps above every entry.
    max_steps = max(max(row) for row in m) + 1
    case = write_rips(out, name, m, max_steps, threshold=False)
    total = n + n * (n - 1) // 2 + n * (n - 1) * (n - 2) // 6
    case["size"] = "%d points, %s simplices (dim <= 2)" % (n, human(total))
    return case


def rips_cube(out, name, size):
    rng = random.Random(SEEDS["rips_cube"])
    n = size["points"]
    pts = [[rng.random() for _ in range(3)] for _ in range(n)]
    m = step_matrix(pts)
    pairs = sorted((m[i][j], i, j) for i in range(n) for j in range(i + 1, n))
    # Largest threshold whose complex stays within the target size.
    # More edges than the target alone is too many: that bounds the search.
    lo, hi = 0, pairs[min(len(pairs), size["target"]) - 1][0]
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if count_simplices(n, pairs, mid)[0] <= size["target"]:
            lo = mid
        else:
            hi = mid - 1
    # Snap to an edge length that occurs, so that edges exactly at the
    # threshold exist and an inclusive/exclusive mismatch would show.
    lo = max(p[0] for p in pairs if p[0] <= lo)
    total, edges, tri = count_simplices(n, pairs, lo)
    case = write_rips(out, name, m, lo, threshold=True)
    case["size"] = "%d points, threshold %d, %s simplices (%s edges, %s triangles)" % (
        n, lo, human(total), human(edges), human(tri))
    return case


def rips_s3(out, name, size):
    pts = sphere_points(random.Random(SEEDS["rips_s3"]), size["points"], 4)
    m = step_matrix(pts)
    max_steps = max(max(row) for row in m) + 1
    case = write_rips(out, name, m, max_steps, threshold=False, max_dim=3)
    case["size"] = "%d points on S^3, dim <= 3, no threshold" % len(pts)
    return case


def rips_cube1000(out, name, size):
    rng = random.Random(SEEDS["rips_cube1000"])
    pts = [[rng.random() for _ in range(3)] for _ in range(size["points"])]
    # Steps of 0.01, at most 20 of them.
    m = step_matrix(pts, 0.01)
    case = write_rips(out, name, m, 20, threshold=True)
    case["size"] = "%d points in the unit cube, steps of 0.01, at most 20" % len(pts)
    return case


# Growing-ball inputs, timed against our own engine "s" (no peer reads them).
def rips_witness(out, name, size):
    rng = random.Random(SEEDS["rips_witness"])
    path = os.path.join(out, name + ".brips_witness.txt")
    with open(path, "w") as f:
        # D, distScale, step, maxSteps, common radius, maxDim
        f.write("3\n1 0.005 20 0 2\n")
        for _ in range(size["points"]):
            f.write("%.6f %.6f %.6f\n" % (rng.random(), rng.random(), rng.random()))
    return {"kind": "rips", "ours": {"type": "brips_witness", "file": os.path.basename(path)},
            "peer": {"tool": "morsehom-s", "file": os.path.basename(path), "type": "brips_witness"},
            "dims": [0, 1], "size": "%d points in the unit cube, witnesses 0.02 apart, 20 steps of 0.005" %
            size["points"]}


def rips_timeser(out, name, size):
    rng = random.Random(SEEDS["rips_timeser"])
    path = os.path.join(out, name + ".timeser.txt")
    b = 3
    xs = [0.5 + 0.4 * math.sin(0.07 * i) + 0.1 * rng.random() for i in range(size["points"] + b - 1)]
    with open(path, "w") as f:
        # window b, step, maxSteps, radius, maxDim
        f.write("%d\n0.005 6 0 2\n" % b)
        f.write(" ".join("%.6f" % x for x in xs))
        f.write("\n")
    return {"kind": "rips", "ours": {"type": "timeser", "file": os.path.basename(path)},
            "peer": {"tool": "morsehom-s", "file": os.path.basename(path), "type": "timeser"},
            "dims": [0, 1], "size": "%d windows of 3 from a noisy sine, 6 steps of 0.005" % size["points"]}


# ------------------------------------------------------------- simplicial

# Kuhn/Freudenthal: each unit cube into 6 tetrahedra along its main diagonal,
# one per order of the three unit steps.
PERMS = [(0, 1, 2), (0, 2, 1), (1, 0, 2), (1, 2, 0), (2, 0, 1), (2, 1, 0)]


def simplicial_cube(out, name, size):
    rng = random.Random(SEEDS["simplicial_cube"])
    n = size["n"]
    side = n + 1
    vbirth = [rng.randint(1, 1000) for _ in range(side ** 3)]
    ours = os.path.join(out, name + ".simtop.txt")
    peer = os.path.join(out, name + ".tets.txt")
    count = 0
    per_layer = n * n * len(PERMS)  # written a layer of cubes at a time
    with open(ours, "w") as fo, open(peer, "w") as fp:
        fo.write("3 3\n")
        lines_o, lines_p = [], []
        for verts, ids in block_tets(n):
            # Lower star of the tetrahedra: latest vertex birth.
            b = max(vbirth[i] for i in ids)
            lines_o.append("%s %d" % ("  ".join("%d %d %d" % v for v in verts), b))
            lines_p.append("%d %d %d %d %d" % (ids[0], ids[1], ids[2], ids[3], b))
            count += 1
            if count % per_layer == 0:
                fo.write("\n".join(lines_o))
                fo.write("\n")
                fp.write("\n".join(lines_p))
                fp.write("\n")
                lines_o, lines_p = [], []
    return {
        "kind": "simplicial",
        "ours": {"type": "simtop", "file": os.path.basename(ours)},
        "peer": {"tool": "gudhi-simplex", "file": os.path.basename(peer)},
        "dims": [0, 1, 2, 3],
        "size": "%d^3 cubes, %s tetrahedra" % (n, human(count)),
    }


def block_tets(n):
    """The tetrahedra of simplicial_cube's block: (corner points, vertex ids)."""
    side = n + 1
    for z in range(n):
        for y in range(n):
            for x in range(n):
                for perm in PERMS:
                    p = [x, y, z]
                    verts = [tuple(p)]
                    for axis in perm:
                        p[axis] += 1
                        verts.append(tuple(p))
                    yield verts, [v[0] + side * (v[1] + side * v[2]) for v in verts]


def simplicial_block(out, name, n, birth, what):
    """simtop and GUDHI files of the block, tetrahedron births from birth(ids)."""
    ours = os.path.join(out, name + ".simtop.txt")
    peer = os.path.join(out, name + ".tets.txt")
    count = 0
    with open(ours, "w") as fo, open(peer, "w") as fp:
        fo.write("3 3\n")
        for verts, ids in block_tets(n):
            b = birth(ids)
            fo.write("%s %d\n" % ("  ".join("%d %d %d" % v for v in verts), b))
            fp.write("%d %d %d %d %d\n" % (ids[0], ids[1], ids[2], ids[3], b))
            count += 1
    return {
        "kind": "simplicial",
        "ours": {"type": "simtop", "file": os.path.basename(ours)},
        "peer": {"tool": "gudhi-simplex", "file": os.path.basename(peer)},
        "dims": [0, 1, 2, 3],
        "size": "%d^3 cubes, %s tetrahedra, %s" % (n, human(count), what),
    }


def simplicial_random(out, name, size):
    rng = random.Random(SEEDS["simplicial_random"])
    return simplicial_block(out, name, size["n"], lambda ids: rng.randint(1, 1000), "random births")


def simplicial_smooth(out, name, size):
    rng = random.Random(SEEDS["simplicial_smooth"])
    side = size["n"] + 1
    field = smooth_field((side, side, side), size["bumps"], rng)
    lo, hi = min(field), max(field)
    scale = 999.0 / (hi - lo)
    vb = [1 + int(round((v - lo) * scale)) for v in field]
    return simplicial_block(out, name, size["n"], lambda ids: max(vb[i] for i in ids),
                            "lower-star births of a smooth field")


def ricci_cube(out, name, size):
    """The block's tetrahedra by vertex ids, every edge with a random birth."""
    rng = random.Random(SEEDS["ricci_cube"])
    n = size["n"]
    tets = os.path.join(out, name + ".tets.txt")
    edges = os.path.join(out, name + ".edges.txt")
    seen = set()
    count = 0
    with open(tets, "w") as ft, open(edges, "w") as fe:
        ft.write("3\n")
        for _, ids in block_tets(n):
            ft.write("%d %d %d %d\n" % tuple(ids))
            count += 1
            for i in range(4):
                for j in range(i + 1, 4):
                    e = (min(ids[i], ids[j]), max(ids[i], ids[j]))
                    if e not in seen:
                        seen.add(e)
                        fe.write("%d %d %d\n" % (e[0], e[1], rng.randint(1, 1000)))
    return {
        "kind": "ricci",
        "ours": {"type": "ricci", "file": os.path.basename(tets), "edges": os.path.basename(edges)},
        "peer": {"tool": "gudhi-ricci", "file": os.path.basename(tets), "edges": os.path.basename(edges)},
        "dims": [0, 1, 2, 3],
        "size": "%d^3 cubes, %s tetrahedra, %s edges with random births" % (n, human(count), human(len(seen))),
    }


BUILDERS = {
    "cubical2d": cubical2d,
    "cubical3d": cubical3d,
    "cubical3d_random": cubical3d_random,
    "cubical3d_256": cubical3d_256,
    "cubmov": cubmov,
    "rips_sphere": rips_sphere,
    "rips_cube": rips_cube,
    "simplicial_cube": simplicial_cube,
    "rips_s3": rips_s3,
    "rips_cube1000": rips_cube1000,
    "rips_witness": rips_witness,
    "rips_timeser": rips_timeser,
    "simplicial_random": simplicial_random,
    "simplicial_smooth": simplicial_smooth,
    "ricci_cube": ricci_cube,
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("dir", help="output directory (created if missing)")
    ap.add_argument("--quick", action="store_true", help="small variants for smoke tests")
    ap.add_argument("--cases", default=",".join(CASES),
                    help="comma-separated subset of: " + ", ".join(CASES))
    args = ap.parse_args()

    variant = "quick" if args.quick else "full"
    wanted = [c.strip() for c in args.cases.split(",") if c.strip()]
    for c in wanted:
        if c not in BUILDERS:
            ap.error("unknown case %r" % c)
    os.makedirs(args.dir, exist_ok=True)
    manifest_path = os.path.join(args.dir, "manifest%s.json" % ("_quick" if args.quick else ""))
    # Regenerating a subset keeps the other cases' entries.
    manifest = {"variant": variant, "cases": {}}
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            manifest = json.load(f)

    suffix = "_quick" if args.quick else ""
    for c in wanted:
        t0 = time.time()
        case = BUILDERS[c](args.dir, c + suffix, SIZES[variant][c])
        manifest["cases"][c] = case
        log("%-16s %-60s %6.1f s" % (c, case["size"], time.time() - t0))
    ordered = {c: manifest["cases"][c] for c in CASES if c in manifest["cases"]}
    manifest["cases"] = ordered
    with open(manifest_path, "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
