#!/usr/bin/python3
"""GUDHI simplex-tree persistence of a tetrahedra list, in morsehom's layout.

    gudhi_simplex.py INPUT.tets.txt OUTPUT-NAME [--insert-loop]

INPUT: one line `v0 v1 v2 v3 birth` per tetrahedron. Faces take the earliest
birth of their cofaces, which is what SimplexTree insertion does. The default
inserts all tetrahedra in one insert_batch call; --insert-loop calls insert()
once per tetrahedron (slower, same complex) as a cross-check.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import numpy as np
import gudhi

from layout import write_intervals


def main():
    args = [a for a in sys.argv[1:] if a != "--insert-loop"]
    loop = len(args) != len(sys.argv) - 1
    if len(args) != 2:
        sys.exit(__doc__)
    data = np.fromfile(args[0], dtype=np.int64, sep=" ").reshape(-1, 5)
    verts, births = data[:, :4], data[:, 4].astype(np.float64)
    st = gudhi.SimplexTree()
    if loop or not hasattr(st, "insert_batch"):
        for v, b in zip(verts.tolist(), births.tolist()):
            st.insert(v, filtration=b)
    else:
        st.insert_batch(np.ascontiguousarray(verts.T), births)
    # persistence_dim_max: the top dimension (3) is skipped otherwise.
    pairs = st.persistence(homology_coeff_field=2, min_persistence=0,
                           persistence_dim_max=True)
    write_intervals(args[1], pairs, range(4))


if __name__ == "__main__":
    main()
