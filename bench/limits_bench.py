#!/usr/bin/env python3
"""Checks npy's --dim, --threshold and --superlevel against CubicalRipser on random arrays.

  limits_bench.py --binary build/morsehom [--cubicalripser PATH] [--rounds 4]

For random float64 arrays of 1 to 3 axes (short decimals that both programs print
exactly), each variant runs ours (`npy FILE - --format csv` and the limit) and
CubicalRipser's T- or V-construction program, and compares the intervals as
multisets per dimension. A superlevel run is compared with CubicalRipser on the
negated array, its births and deaths negated back. A threshold T is compared with
CubicalRipser's whole run cut at T (intervals born after T left out, those dying after
T never dying), which is what the complex up to T has; CubicalRipser's own
`--threshold` reports other intervals (a class that never dies is given a death at
T). Ours with `--format dipha` and CubicalRipser's `.diagram` output are compared too,
record by record (the same binary form, so the values compare exactly). Needs numpy.
Exit status 1 on any disagreement.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from formats_bench import compare  # noqa: E402


def parse_csv(path, negate=False, never=1e300):
    dims = {}
    with open(path) as f:
        for line in f:
            parts = line.strip().split(",")
            if len(parts) < 3 or parts[0] == "dim":
                continue
            b, d = float(parts[1]), float(parts[2])
            d = float("inf") if abs(d) > never else d
            if negate:
                b, d = -b, (d if d == float("inf") else -d)
            dims.setdefault(int(parts[0]), []).append((b, d))
    return dims


def dipha_records(path):
    """The (dim, birth, death) records of a DIPHA persistence diagram file."""
    import struct
    with open(path, "rb") as f:
        data = f.read()
    magic, kind, n = struct.unpack_from("<qqq", data, 0)
    if magic != 8067171840 or kind != 2 or len(data) != 24 + 24 * n:
        return None
    return sorted(struct.unpack_from("<qdd", data, 24 + 24 * i) for i in range(n))


def cut(intervals, t, superlevel):
    """The intervals of the complex up to t: born after t absent, dying after t never."""
    after = (lambda x: x < t) if superlevel else (lambda x: x > t)
    return [(b, float("inf") if d == float("inf") or after(d) else d) for b, d in intervals if not after(b)]


def find_peer(given, name):
    for p in [given, shutil.which(name), os.path.join(HERE, "..", "..", "peers-bin", name), "/work/peers-bin/" + name]:
        if p and os.path.exists(p):
            return p
    return None


def main():
    import numpy as np
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", default="build/morsehom")
    ap.add_argument("--cubicalripser", default="", help="folder of tcubicalripser and cubicalripser")
    ap.add_argument("--rounds", type=int, default=4)
    args = ap.parse_args()
    peers = {v: find_peer(os.path.join(args.cubicalripser, n) if args.cubicalripser else "", n)
             for v, n in ((False, "tcubicalripser"), (True, "cubicalripser"))}
    if not all(peers.values()):
        print("CubicalRipser not found", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="morsehom-limits-")
    rng = np.random.default_rng(27)
    bad = checked = 0
    for rnd in range(args.rounds):
        for axes, side in ((1, 60), (2, 30), (3, 10)):
            a = rng.integers(0, 64, (side,) * axes).astype(np.float64) / 8
            src = os.path.join(work, "a.npy")
            np.save(src, a)
            np.save(os.path.join(work, "neg.npy"), -a)
            t = float(np.median(a))
            ours_dipha, peer_dipha = os.path.join(work, "ours"), os.path.join(work, "peer.diagram")
            subprocess.run([args.binary, "npy", src, ours_dipha, "--format", "dipha", "--betti", "none", "--quiet"],
                           check=True)
            subprocess.run([peers[False], "--maxdim", str(axes - 1), "--output", peer_dipha, src],
                           stdout=subprocess.DEVNULL, check=True)
            checked += 1
            if dipha_records(ours_dipha + ".diagram") != dipha_records(peer_dipha):
                bad += 1
                print("%d axes: the DIPHA diagrams differ" % axes)
            for vertices in (False, True):
                for name, ours_opt, peer_opt, neg in (
                        ("dim 0", ["--dim", "0"], ["--maxdim", "0"], False),
                        ("threshold", ["--threshold", repr(t)], [], False),
                        ("superlevel", ["--superlevel"], [], True),
                        ("superlevel threshold", ["--superlevel", "--threshold", repr(t)], [], True)):
                    dims = 1 if "dim 0" in name else axes
                    ours_out = os.path.join(work, "ours.csv")
                    cmd = [args.binary, "npy", src, "-", "--format", "csv", "--quiet"] + ours_opt
                    if vertices:
                        cmd.append("--vertices")
                    with open(ours_out, "w") as f:
                        subprocess.run(cmd, stdout=f, check=True)
                    peer_out = os.path.join(work, "peer.csv")
                    peer_src = os.path.join(work, "neg.npy") if neg else src
                    subprocess.run([peers[vertices], "--maxdim", str(axes - 1), "--output", peer_out] + peer_opt +
                                   [peer_src], stdout=subprocess.DEVNULL, check=True)
                    peer = parse_csv(peer_out, negate=neg)
                    if "threshold" in name:
                        peer = {k: cut(v, t, neg) for k, v in peer.items()}
                    if "dim 0" in name:
                        peer = {0: peer.get(0, [])}
                    agree = compare(parse_csv(ours_out), peer, dims, 1e-12)
                    checked += 1
                    if agree.startswith("no"):
                        bad += 1
                        print("%d axes, %s, %s: %s" % (axes, "vertices" if vertices else "top cubes", name, agree))
    print("%d runs compared, %d disagree" % (checked, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
