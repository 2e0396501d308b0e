"""Interval files in morsehom's layout: NAME_k.txt, one `birth death` line per
interval of dimension k, death -1 for a class that never dies."""

import math


def _num(x):
    x = float(x)
    if math.isinf(x):
        return "-1"
    return str(int(x)) if x == int(x) else repr(x)


def write_intervals(name, pairs, dims):
    """pairs: iterable of (dim, (birth, death)) as GUDHI returns them."""
    per_dim = {d: [] for d in dims}
    for dim, (b, d) in pairs:
        per_dim.setdefault(dim, []).append("%s %s\n" % (_num(b), _num(d)))
    for dim, lines in sorted(per_dim.items()):
        with open("%s_%d.txt" % (name, dim), "w") as f:
            f.writelines(lines)
