#!/usr/bin/python3
"""GUDHI's persistence of an OFF mesh's lower star, as `dim birth death` lines.

    gudhi_off_lower_star.py MESH.off

The mesh as the `off` input type reads it: after `OFF` and the counts, a
vertex a line whose last number is its value, then a face a line `k i1 .. ik`
(the simplex on those vertices). A vertex is born at its value, a simplex at
the largest value of its vertices; GUDHI's simplex tree computes the
persistence over Z/2, intervals of length 0 left out as morsehom does.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import gudhi


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        lines = [l.split("#")[0].split() for l in f]
    lines = [l for l in lines if l]
    first = lines[0][1:] if len(lines[0]) > 1 else lines[1]
    rest = lines[1:] if len(lines[0]) > 1 else lines[2:]
    nv, nf = int(first[0]), int(first[1])
    value = [float(l[-1]) for l in rest[:nv]]
    st = gudhi.SimplexTree()
    for v, x in enumerate(value):
        st.insert([v], filtration=x)
    for l in rest[nv:nv + nf]:
        k = int(l[0])
        face = [int(x) for x in l[1:1 + k]]
        st.insert(face)
    # a face inserted with a coface takes the coface's value: every simplex
    # is given its own
    for simplex, _ in list(st.get_simplices()):
        st.assign_filtration(simplex, max(value[v] for v in simplex))
    st.make_filtration_non_decreasing()
    out = []
    for dim, (b, d) in st.persistence(homology_coeff_field=2, min_persistence=0, persistence_dim_max=True):
        if d != b:
            out.append("%d %r %s" % (dim, b, "inf" if d == float("inf") else repr(d)))
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
