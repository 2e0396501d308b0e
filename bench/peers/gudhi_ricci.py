#!/usr/bin/python3
"""GUDHI simplex-tree persistence of the ricci input, in morsehom's layout.

    gudhi_ricci.py TETS.txt EDGES.txt OUTPUT-NAME

TETS: a first line "3", then one line `v0 v1 v2 v3` per tetrahedron. EDGES:
one line `a b birth` per edge, every edge of the tetrahedra given (as the
benchmark writes them). The filtration is ricci's: an edge at its birth, a
vertex at the least birth of its edges, a triangle or tetrahedron at the
latest birth of its edges. Simplices are inserted dimension by dimension, so
every face is present, with its own value, before its cofaces.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import numpy as np
import gudhi

from layout import write_intervals


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tets = np.loadtxt(sys.argv[1], dtype=np.int64, skiprows=1).reshape(-1, 4)
    tets.sort(axis=1)
    e = np.fromfile(sys.argv[2], dtype=np.float64, sep=" ").reshape(-1, 3)
    ea, eb = e[:, 0].astype(np.int64), e[:, 1].astype(np.int64)
    lo, hi = np.minimum(ea, eb), np.maximum(ea, eb)
    nv = int(max(tets.max(), hi.max())) + 1
    keys = lo * nv + hi
    order = np.argsort(keys)
    keys, eb_birth = keys[order], e[order, 2]

    def edge_birth(a, b):
        return eb_birth[np.searchsorted(keys, np.minimum(a, b) * nv + np.maximum(a, b))]

    vb = np.full(nv, np.inf)
    np.minimum.at(vb, lo[order], eb_birth)
    np.minimum.at(vb, hi[order], eb_birth)
    used = np.unique(tets)
    tris = np.unique(np.concatenate([tets[:, [0, 1, 2]], tets[:, [0, 1, 3]], tets[:, [0, 2, 3]],
                                     tets[:, [1, 2, 3]]]), axis=0)
    tri_birth = np.maximum.reduce([edge_birth(tris[:, i], tris[:, j]) for i, j in ((0, 1), (0, 2), (1, 2))])
    tet_birth = np.maximum.reduce([edge_birth(tets[:, i], tets[:, j])
                                   for i in range(4) for j in range(i + 1, 4)])
    st = gudhi.SimplexTree()
    st.insert_batch(used.reshape(1, -1), vb[used])
    st.insert_batch(np.vstack([lo[order], hi[order]]), eb_birth)
    st.insert_batch(np.ascontiguousarray(tris.T), tri_birth)
    st.insert_batch(np.ascontiguousarray(tets.T), tet_birth)
    pairs = st.persistence(homology_coeff_field=2, min_persistence=0, persistence_dim_max=True)
    write_intervals(sys.argv[3], pairs, range(4))


if __name__ == "__main__":
    main()
