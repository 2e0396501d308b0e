#!/usr/bin/env python3
"""Times morsehom's file-format input types against their peers on real-valued inputs.

  formats_bench.py generate DIR [--quick]
  formats_bench.py run --binary build/morsehom --data DIR [--quick] [--runs 3] [--cases points,npy_t]

Cases: `points` (1000 points in the unit cube, --dim 2 --threshold 0.2) and
`lower_distance` (400 points in a 100 x 100 square, --dim 1 --threshold 20) against Ripser;
`npy_t` and `npy_v` (a 1000 x 1000 float64 array) against CubicalRipser's T- and
V-construction builds. Runs alternate ours and the peer; the table gives the
median wall time and maximum resident set size of each and their ratios
(ours / peer). Intervals are compared as multisets per dimension within a
relative tolerance: 1e-9 where the input's values are short decimals that the
peers print exactly (lower_distance, npy: multiples of 1/8), 1e-5 for points,
whose lengths the peer computes in single precision and prints to 6 digits.

The field's other formats, each against the peer that reads it (`sparse`,
`dipha_distance` against Ripser's own formats; `binary` against Ripser's
reading of the same floats as a text lower triangle, since Ripser 1.2.1 reads
past the end of a binary file; `dipha_image`, `perseus` against CubicalRipser
on the same files), `tiff` and `raw` against our `npy` of the same values, `off` (a torus of
triangles) against GUDHI's simplex tree (bench/peers/gudhi_off_lower_star.py),
and the two targets: `raw_256` (a smooth 256^3 uint8 volume, against
CubicalRipser on its float64 `.npy`, and `raw_256_npy` our own `npy` of it)
and `sparse_target` (100,000 points in the unit square joined within a
radius, 2 M edges, --dim 1, against Ripser --format sparse). CubicalRipser's
programs are looked for in --peers (built by /work/shared/peers/build.sh).
Generating needs numpy and scipy (`/usr/bin/python3` on Debian has them),
and PIL for the TIFF stack.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CASES = {
    "points": {"file": "points_cube.csv", "ours": ["points", "{f}", "-", "a", "--dim", "2", "--threshold", "0.2"],
               "peer": ["ripser", "--format", "point-cloud", "--dim", "2", "--threshold", "0.2", "{f}"],
               "parse": "ripser", "dims": 3, "tol": 1e-5},
    "lower_distance": {"file": "lower_distance.txt", "ours": ["lower-distance", "{f}", "-", "a", "--dim", "1", "--threshold", "20"],
                       "peer": ["ripser", "--format", "lower-distance", "--dim", "1", "--threshold", "20", "{f}"],
                       "parse": "ripser", "dims": 2, "tol": 1e-9},
    "npy_t": {"file": "grid.npy", "ours": ["npy", "{f}", "-"],
              "peer": ["{peers}/tcubicalripser", "--maxdim", "1", "--output", "{o}", "{f}"],
              "parse": "cubical", "dims": 2, "tol": 1e-9},
    "npy_v": {"file": "grid.npy", "ours": ["npy", "{f}", "-", "a", "--vertices"],
              "peer": ["{peers}/cubicalripser", "--maxdim", "1", "--output", "{o}", "{f}"],
              "parse": "cubical", "dims": 2, "tol": 1e-9},
    "sparse": {"file": "sparse.txt", "ours": ["sparse-distance", "{f}", "-", "a", "--dim", "2"],
               "peer": ["ripser", "--format", "sparse", "--dim", "2", "{f}"],
               "parse": "ripser", "dims": 3, "tol": 1e-5},
    "dipha_distance": {"file": "distance.dipha", "ours": ["dipha-distance", "{f}", "-", "a", "--dim", "2"],
                       "peer": ["ripser", "--format", "dipha", "--dim", "2", "{f}"],
                       "parse": "ripser", "dims": 3, "tol": 1e-5},
    "binary": {"file": "lower.bin", "ours": ["binary-lower-distance", "{f}", "-", "a", "--dim", "2"],
               "peer": ["ripser", "--format", "lower-distance", "--dim", "2", "{d}/lower_of_bin.txt"],
               "parse": "ripser", "dims": 3, "tol": 1e-5},
    "dipha_image": {"file": "image.complex", "ours": ["dipha-image", "{f}", "-"],
                    "peer": ["{peers}/tcubicalripser", "--maxdim", "2", "--output", "{o}", "{f}"],
                    "parse": "cubical", "dims": 3, "tol": 1e-9},
    "perseus": {"file": "perseus.txt", "ours": ["perseus", "{f}", "-"],
                "peer": ["{peers}/tcubicalripser", "--maxdim", "2", "--output", "{o}", "{f}"],
                "parse": "cubical", "dims": 3, "tol": 1e-9},
    "tiff": {"file": "stack.tif", "ours": ["tiff", "{f}", "-"],
             "peer": ["{bin}", "npy", "{d}/stack.npy", "-"], "parse": "ours", "dims": 3, "tol": 0},
    "raw": {"file": "volume.raw", "ours": ["raw", "{f}", "-", "--shape", "40,50,60", "--dtype", "uint16",
                                            "--byte-order", "big"],
            "peer": ["{bin}", "npy", "{d}/volume.npy", "-"], "parse": "ours", "dims": 3, "tol": 0},
    "raw_256": {"file": "bonsai.raw", "ours": ["raw", "{f}", "-", "--shape", "{cube}", "--dtype", "uint8"],
                "peer": ["{peers}/tcubicalripser", "--maxdim", "2", "--output", "{o}", "{d}/bonsai.npy"],
                "parse": "cubical", "dims": 3, "tol": 1e-9},
    "raw_256_npy": {"file": "bonsai.raw", "ours": ["raw", "{f}", "-", "--shape", "{cube}", "--dtype", "uint8"],
                    "peer": ["{bin}", "npy", "{d}/bonsai.npy", "-"], "parse": "ours", "dims": 3, "tol": 0},
    "off": {"file": "torus.off", "ours": ["off", "{f}", "-"],
            "peer": ["/usr/bin/python3", "{here}/peers/gudhi_off_lower_star.py", "{f}"],
            "parse": "ours", "dims": 3, "tol": 1e-9},
    "sparse_target": {"file": "sparse_target.txt", "ours": ["sparse-distance", "{f}", "-", "a", "--dim", "1"],
                      "peer": ["ripser", "--format", "sparse", "--dim", "1", "{f}"],
                      "parse": "ripser", "dims": 2, "tol": 1e-5},
}


def generate(d, quick):
    import numpy as np
    os.makedirs(d, exist_ok=True)
    sub = os.path.join(d, "quick" if quick else "full")
    os.makedirs(sub, exist_ok=True)
    rng = np.random.default_rng(18)
    n = 300 if quick else 1000
    pts = rng.random((n, 3))
    with open(os.path.join(sub, "points_cube.csv"), "w") as f:
        for p in pts:
            f.write(",".join(repr(float(x)) for x in p) + "\n")
    m = 150 if quick else 400
    q = rng.random((m, 2)) * 100
    with open(os.path.join(sub, "lower_distance.txt"), "w") as f:
        for i in range(m):
            row = [round(8 * float(np.hypot(*(q[i] - q[j])))) / 8 for j in range(i)]
            f.write(",".join("%g" % v for v in row) + "\n")
    side = 200 if quick else 1000
    np.save(os.path.join(sub, "grid.npy"), rng.integers(0, 8000, (side, side)).astype(np.float64) / 8)
    generate_field_formats(sub, quick, rng)


def generate_field_formats(sub, quick, rng):
    import struct
    import numpy as np
    from scipy import ndimage, spatial
    from PIL import Image
    path = lambda name: os.path.join(sub, name)
    # distances: points in the plane, some pairs left out of the sparse file
    n = 80 if quick else 200
    q = rng.random((n, 2))
    d = np.sqrt(((q[:, None] - q[None]) ** 2).sum(-1)).astype(np.float32).astype(np.float64)
    with open(path("sparse.txt"), "w") as f:
        for i in range(n):
            for j in range(i):
                if rng.random() < 0.5 or j == 0:
                    f.write("%d %d %r\n" % (i, j, float(d[i, j])))
    with open(path("distance.dipha"), "wb") as f:
        f.write(struct.pack("<qqq", 8067171840, 7, n))
        f.write(d.astype("<f8").tobytes())
    np.concatenate([d[i, :i] for i in range(1, n)]).astype("<f4").tofile(path("lower.bin"))
    with open(path("lower_of_bin.txt"), "w") as f:
        for i in range(1, n):
            f.write(",".join(repr(float(x)) for x in d[i, :i]) + "\n")
    # grids of few distinct values, so that births tie
    side = 30 if quick else 60
    img = rng.integers(0, 64, (side, side + 3, side + 7)).astype(np.float64) / 8  # numpy shape: z, y, x
    with open(path("image.complex"), "wb") as f:
        f.write(struct.pack("<qqqq", 8067171840, 1, img.size, 3))
        f.write(struct.pack("<qqq", img.shape[2], img.shape[1], img.shape[0]))  # x first
        f.write(img.astype("<f8").tobytes())
    with open(path("perseus.txt"), "w") as f:
        f.write("3\n%d\n%d\n%d\n" % (img.shape[2], img.shape[1], img.shape[0]))
        f.write("\n".join("%g" % v for v in img.ravel()) + "\n")
    stack = rng.integers(0, 60000, (20 if quick else 60, 70, 50)).astype(np.uint16)
    pages = [Image.fromarray(p) for p in stack]
    pages[0].save(path("stack.tif"), save_all=True, append_images=pages[1:], compression="tiff_lzw")
    np.save(path("stack.npy"), stack)
    vol = rng.integers(0, 4000, (40, 50, 60)).astype(">u2")
    vol.tofile(path("volume.raw"))
    np.save(path("volume.npy"), vol)
    # a torus of triangles, a value per vertex of few distinct values
    a, b = (40, 30) if quick else (300, 200)
    with open(path("torus.off"), "w") as f:
        f.write("OFF\n%d %d 0\n" % (a * b, 2 * a * b))
        for i in range(a):
            for j in range(b):
                f.write("%d %d 0 %g\n" % (i, j, rng.integers(0, 200) / 8))
        for i in range(a):
            for j in range(b):
                p, q, r, t = i * b + j, ((i + 1) % a) * b + j, i * b + (j + 1) % b, ((i + 1) % a) * b + (j + 1) % b
                f.write("3 %d %d %d\n3 %d %d %d\n" % (p, q, t, p, t, r))
    # the two targets
    s = 64 if quick else 256
    field = ndimage.gaussian_filter(rng.random((s, s, s)), 4)
    field = (field - field.min()) / (field.max() - field.min()) * 255
    bonsai = field.astype(np.uint8)
    bonsai.tofile(path("bonsai.raw"))
    np.save(path("bonsai.npy"), bonsai.astype(np.float64))
    m = 10000 if quick else 100000
    pts = rng.random((m, 2))
    r = np.sqrt(2 * 2e6 / (np.pi * m * m))  # 2 M pairs expected among 100,000 points
    pairs = spatial.cKDTree(pts).query_pairs(r, output_type="ndarray")
    dist = np.sqrt(((pts[pairs[:, 0]] - pts[pairs[:, 1]]) ** 2).sum(-1))
    with open(path("sparse_target.txt"), "w") as f:
        for (i, j), v in zip(pairs.tolist(), dist.tolist()):
            f.write("%d %d %.7g\n" % (i, j, v))


def run_timed(cmd, stdout_path, timeout):
    start = time.perf_counter()
    with open(stdout_path, "wb") as out:
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL)
        try:
            _, status, usage = os.wait4(p.pid, 0)
        except KeyboardInterrupt:
            p.kill()
            raise
    p.returncode = os.waitstatus_to_exitcode(status)
    return time.perf_counter() - start, usage.ru_maxrss, p.returncode


def parse_ours(path):
    dims = {}
    with open(path) as f:
        for line in f:
            k, b, d = line.split()
            dims.setdefault(int(k), []).append((float(b), float("inf") if d == "inf" else float(d)))
    return dims


def parse_ripser(path):
    dims, k = {}, None
    pat = re.compile(r"\[\s*([-0-9.e+]+)\s*,\s*([-0-9.e+]*)\s*\)")
    with open(path) as f:
        for line in f:
            m = re.match(r"persistence intervals in dim (\d+)", line)
            if m:
                k = int(m.group(1))
                dims.setdefault(k, [])
                continue
            m = pat.search(line)
            if m and k is not None:
                d = m.group(2)
                dims[k].append((float(m.group(1)), float(d) if d else float("inf")))
    return dims


def parse_cubical(path):
    dims = {}
    with open(path) as f:
        for line in f:
            parts = line.strip().split(",")
            if len(parts) < 3:
                continue
            d = float(parts[2])
            dims.setdefault(int(parts[0]), []).append((float(parts[1]), float("inf") if d > 1e300 else d))
    return dims


def close(a, b, tol):
    if a == b:
        return True
    return abs(a - b) <= tol * max(abs(a), abs(b))


def compare(ours, peer, ndims, tol):
    # Births equal within the tolerance may come in either order: each of
    # ours is matched with a peer interval near it, not by rank.
    for k in range(ndims):
        a, b = sorted(ours.get(k, [])), sorted(peer.get(k, []))
        if len(a) != len(b):
            return "no: dim %d has %d vs %d intervals" % (k, len(a), len(b))
        used = [False] * len(b)
        start = 0
        for x in a:
            while start < len(b) and (used[start] or b[start][0] < x[0] and not close(b[start][0], x[0], tol)):
                start += 1
            j = start
            found = False
            while j < len(b) and (b[j][0] <= x[0] or close(b[j][0], x[0], tol)):
                if not used[j] and close(b[j][0], x[0], tol) and close(b[j][1], x[1], tol):
                    used[j] = found = True
                    break
                j += 1
            if not found:
                return "no: dim %d: %s has no match" % (k, x)
    return "yes (%d intervals)" % sum(len(ours.get(k, [])) for k in range(ndims))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("what", choices=["generate", "run"])
    ap.add_argument("--data", required=True)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cases", default=",".join(CASES))
    ap.add_argument("--timeout", type=float, default=None)
    ap.add_argument("--peers", default="/work/peers-bin", help="where cubicalripser and tcubicalripser are")
    args = ap.parse_args()
    if args.what == "generate":
        generate(args.data, args.quick)
        return 0
    sub = os.path.join(args.data, "quick" if args.quick else "full")
    work = tempfile.mkdtemp(prefix="morsehom-formats-bench-")
    print("load before: %s" % open("/proc/loadavg").read().strip())
    print("| case | peer | ours time | peer time | time ratio | ours RSS | peer RSS | intervals agree |")
    print("|---|---|---|---|---|---|---|---|")
    bad = False
    for name in args.cases.split(","):
        c = CASES[name]
        f = os.path.join(sub, c["file"])
        peer_out = os.path.join(work, name + ".peer.csv")
        fill = dict(f=f, o=peer_out, d=sub, peers=args.peers, bin=args.binary,
                    here=os.path.dirname(os.path.abspath(__file__)),
                    cube="64,64,64" if args.quick else "256,256,256")
        ours_cmd = [args.binary] + [x.format(**fill) for x in c["ours"]]
        peer_cmd = [x.format(**fill) for x in c["peer"]]
        have_peer = shutil.which(peer_cmd[0]) is not None
        ot, pt, om, pm = [], [], [], []
        for _ in range(args.runs):
            t, m, rc = run_timed(ours_cmd, os.path.join(work, name + ".ours.txt"), args.timeout)
            if rc != 0:
                print("ours failed (%d): %s" % (rc, " ".join(ours_cmd)), file=sys.stderr)
                bad = True
            ot.append(t)
            om.append(m)
            if have_peer:
                t, m, rc = run_timed(peer_cmd, os.path.join(work, name + ".peer.txt"), args.timeout)
                pt.append(t)
                pm.append(m)
        ours = parse_ours(os.path.join(work, name + ".ours.txt"))
        if have_peer:
            peer_txt = os.path.join(work, name + ".peer.txt")
            peer = parse_ripser(peer_txt) if c["parse"] == "ripser" \
                else parse_ours(peer_txt) if c["parse"] == "ours" else parse_cubical(peer_out)
            agree = compare(ours, peer, c["dims"], c["tol"])
            bad = bad or agree.startswith("no")
            mo, mp = statistics.median(ot), statistics.median(pt)
            print("| %s | %s | %.2f s | %.2f s | %.2f | %d MB | %d MB | %s |" % (
                name, os.path.basename(peer_cmd[0]) + (" " + peer_cmd[1] if c["parse"] == "ours" else ""), mo, mp, mo / mp, statistics.median(om) // 1024,
                statistics.median(pm) // 1024, agree))
        else:
            print("| %s | – | %.2f s | – | – | %d MB | – | – |" % (name, statistics.median(ot),
                                                                 statistics.median(om) // 1024))
        sys.stdout.flush()
    print("load after: %s" % open("/proc/loadavg").read().strip())
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
