#!/usr/bin/python3
"""GUDHI cubical persistence of a cubtop file, written in morsehom's layout.

    gudhi_cubical.py INPUT.cubtop.txt OUTPUT-NAME
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import numpy as np
import gudhi

from layout import write_intervals


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = np.fromfile(sys.argv[1], dtype=np.int64, sep=" ")
    d = int(data[0])
    extents = [int(e) for e in data[1:1 + d]]
    births = data[1 + d:]
    if births.size != int(np.prod(extents)):
        sys.exit("expected %d births, read %d" % (int(np.prod(extents)), births.size))
    if (births < 0).any():
        sys.exit("absent cubes (-1) are not supported here")
    # First axis fastest in the file: C order with the extents reversed.
    cells = births.astype(np.float64).reshape(extents[::-1])
    cc = gudhi.CubicalComplex(top_dimensional_cells=cells)
    pairs = cc.persistence(homology_coeff_field=2, min_persistence=0)
    write_intervals(sys.argv[2], pairs, range(d + 1))


if __name__ == "__main__":
    main()
