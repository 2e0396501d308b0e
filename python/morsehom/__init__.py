"""Persistent homology of grids, point clouds, distance matrices and simplicial
complexes, on morsehom's fast paths.

Every function returns a dictionary in ripser.py's layout::

    {"dgms": [H0, H1, ...]}

each ``Hk`` an ``(n, 2)`` float64 array of ``(birth, death)`` rows with
``numpy.inf`` for a class that never dies, in the order of the command line's
result files (finite intervals by death, then birth; then the classes that
never die, by birth). With ``betti=True`` it also holds ``"births"`` (every
birth of the complex, increasing) and ``"betti"`` (an int64 array, a row per
birth, a column per dimension: the persistent Betti numbers, as in the
command line's ``_betti.txt``). ``cubical(..., locations=True)`` adds
``"locations"``: per dimension an int64 array of the cells giving each birth
and death, as the command line's ``NAME_k_locations.txt``; ``cycles=True``
adds ``"cycles"``, a representative cycle per finite interval
(``NAME_k_cycles.txt``).

Bad input raises ``ValueError`` with the program's message; a complex too large
for this machine ``MemoryError``; Ctrl-C interrupts a computation within a
stage. Computations release the GIL: threads run them side by side.
"""
from __future__ import annotations

import math
import os
from typing import Any, Dict, List, Optional, Sequence, Union

import numpy as np

from . import _core

__version__: str = _core.__version__

__all__ = ["cubical", "rips", "simplicial", "run", "__version__"]

Result = Dict[str, Any]

# dtypes the library reads where they lie; other arrays are converted to float64.
_BORROWED = {np.dtype(t) for t in (np.bool_, np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16,
                                   np.uint32, np.uint64, np.float32, np.float64)}


def _threshold(threshold: Optional[float]) -> float:
    """A distance threshold as the library takes it (inf: none)."""
    if threshold is None:
        return math.inf
    t = float(threshold)
    if math.isnan(t) or t < 0:
        raise ValueError(f"threshold takes a distance (a number, at least 0), not {threshold!r}")
    return t


def _maxdim(maxdim: Optional[int], default: int) -> int:
    """maxdim checked, or the default where not given."""
    if maxdim is None:
        return default
    if isinstance(maxdim, bool) or not isinstance(maxdim, (int, np.integer)) or maxdim < 0:
        raise ValueError(f"maxdim takes a whole number from 0 on, not {maxdim!r}")
    return int(maxdim)


def _threads(threads: Optional[int]) -> int:
    """The thread count as the library takes it (0: the default)."""
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) or not 0 <= threads <= 1024:
        raise ValueError(f"threads takes a whole number from 1 to 1024 (0 or None: the default), not {threads!r}")
    return int(threads)


def _modulus(modulus: Any) -> int:
    """The field's prime checked for its range here; the library checks that it is prime."""
    if isinstance(modulus, bool) or not isinstance(modulus, (int, np.integer)) or not 2 <= modulus <= 65535:
        raise ValueError(f"modulus takes a prime below 65536, not {modulus!r}")
    return int(modulus)  # primality: the library's check and message


def _periodic(periodic: Union[None, bool, Sequence[bool]], axes: Optional[int]) -> tuple:
    """(per-axis list, every axis): True wraps every axis, a sequence the axes marked."""
    if periodic is None or periodic is False:
        return [], False
    if periodic is True:
        return [], True
    if isinstance(periodic, (str, bytes)) or not hasattr(periodic, "__len__"):
        raise ValueError(f"periodic takes True or a bool per axis, not {periodic!r}")
    flags = []
    for p in periodic:
        if isinstance(p, (bool, np.bool_)) or p in (0, 1):
            flags.append(bool(p))
        else:
            raise ValueError(f"periodic takes True or a bool per axis, not {periodic!r}")
    if axes is not None and len(flags) != axes:
        raise ValueError(f"periodic names {len(flags)} axes, the grid has {axes}")
    return flags, False


_EVERY = 2 ** 64 - 1  # every finite interval: the library's count for "all"


def _cycles(cycles: Union[None, bool, int]) -> int:
    """None or False: none; True: every finite interval's; K: the K longest of each dimension."""
    if cycles is None or cycles is False:
        return 0
    if cycles is True:
        return _EVERY
    if isinstance(cycles, (int, np.integer)) and cycles >= 1:
        return int(cycles)
    raise ValueError(f"cycles takes True or a whole number of at least 1, not {cycles!r}")


def _aligned_cycles(raw: List[List[Dict[str, Any]]], dgms: List[np.ndarray],
                    modulus: int = 2) -> List[List[Optional[np.ndarray]]]:
    """Per dimension, entry i the cells of interval i's cycle, None where it has none; over Z/p
    each row ends with the cell's coefficient, as the lines of NAME_k_cycles.txt do."""
    out: List[List[Optional[np.ndarray]]] = []
    for k, d in enumerate(dgms):
        row: List[Optional[np.ndarray]] = [None] * len(d)
        for c in raw[k] if k < len(raw) else []:
            cells = c["cells"]
            if modulus > 2:
                cells = np.column_stack([cells, c["coefficients"]]).astype(np.int64)
            row[c["interval"]] = cells
        out.append(row)
    return out


def _padded(rows: List[np.ndarray], maxdim: Optional[int], empty: Any) -> List[np.ndarray]:
    """Exactly maxdim + 1 entries (empty ones made by `empty`), or all of them."""
    if maxdim is None:
        return rows
    return rows[: maxdim + 1] + [empty() for _ in range(maxdim + 1 - len(rows))]


def _shaped(raw: Dict[str, Any], maxdim: Optional[int], betti: bool, cycles_as: str = "cycles",
            modulus: int = 2) -> Result:
    """The dimensions asked for: every one of the complex, or exactly 0 .. maxdim."""
    dgms: List[np.ndarray] = _padded(list(raw["dgms"]), maxdim, lambda: np.empty((0, 2)))
    out: Result = {"dgms": dgms}
    if "locations" in raw:
        width = 2 * raw["location_axes"]
        out["locations"] = _padded(list(raw["locations"]), maxdim, lambda: np.empty((0, width), np.int64))
    if "vertex_locations" in raw:  # a Rips complex's: dimension k's rows hold 2k + 3 vertices
        at = list(raw["vertex_locations"])
        if maxdim is not None:
            at = at[: maxdim + 1] + [np.empty((0, 2 * k + 3), np.int64) for k in range(len(at), maxdim + 1)]
        out["locations"] = at
    if "cycles" in raw and cycles_as == "cocycles":  # H1 only, one per interval, rows [i, j, c]
        cs = list(raw["cycles"])
        out["cocycles"] = [np.column_stack([c["cells"], c["coefficients"]]).astype(np.int64).reshape(-1, 3)
                           for c in (cs[1] if len(cs) > 1 else [])]
    elif "cycles" in raw:
        out[cycles_as] = _aligned_cycles(list(raw["cycles"]), dgms, modulus)
    if "rips_cycles" in raw:
        out["cycles"] = _aligned_cycles(list(raw["rips_cycles"]), dgms, modulus)
    if betti and "betti" in raw:
        table = raw["betti"]
        if maxdim is not None:
            cols = min(table.shape[1], maxdim + 1)
            table = np.hstack([table[:, :cols], np.zeros((table.shape[0], maxdim + 1 - cols), np.int64)])
        out["births"] = raw["births"]
        out["betti"] = table
    return out


def _grid_array(array: Any) -> np.ndarray:
    """The array as it lies where the library can read it so, else a native contiguous copy."""
    a = np.asarray(array)
    if a.dtype not in _BORROWED or a.dtype.byteorder == ">" or not (a.flags.c_contiguous or a.flags.f_contiguous):
        if a.dtype.kind not in "biuf":
            raise ValueError(f"an array of dtype {a.dtype}: cubical takes bool, integers or reals")
        a = np.ascontiguousarray(a, dtype=np.float64 if a.dtype.kind == "f" or a.dtype not in _BORROWED else a.dtype.newbyteorder("="))
    return a


def _grid_threshold(threshold: Optional[float]) -> float:
    """A grid's threshold: any number but NaN (inf: none)."""
    if threshold is None:
        return math.inf
    try:
        t = float(threshold)
    except (TypeError, ValueError):
        raise ValueError(f"threshold takes a number, not {threshold!r}") from None
    if math.isnan(t):
        raise ValueError("threshold takes a number, not nan")
    return t


def cubical(array: Any, *, vertices: bool = False, maxdim: Optional[int] = None,
            threshold: Optional[float] = None, superlevel: bool = False,
            periodic: Union[None, bool, Sequence[bool]] = None, locations: bool = False,
            cycles: Union[None, bool, int] = None, modulus: int = 2, threads: Optional[int] = None,
            betti: bool = False) -> Result:
    """Persistence of a grid of values: the command line's ``npy`` input type.

    The array is a cubical complex: on the fast path its cells are implicit,
    a discrete gradient pairs them in one pass, and the persistence of the
    critical cells gives the intervals, the same as the command line writes
    for the array saved with ``numpy.save``.

    array: a NumPy array (or anything ``numpy.asarray`` takes) of 1 to 4 axes,
        bool, signed or unsigned integers or reals, C or Fortran order. A
        contiguous array of a native dtype is read where it lies, without a
        copy (even with ``threshold`` or ``superlevel``). NaN or +inf marks an
        absent cell; -inf is refused.
    vertices: False (default): a value per top cube (pixel, voxel), a face
        born at the least of its cofaces. True (``--vertices``): a value per
        vertex, a cell born at the largest of its vertices.
    maxdim: report H0 .. H(maxdim) (``--dim``; default: every dimension of
        the grid). The whole grid is computed either way.
    threshold: no cube born after this value (``--threshold``): a class alive
        then never dies. With ``superlevel``, no cube below it.
    superlevel: the filtration by decreasing values (``--superlevel``): a face
        is born with the largest of its top cubes (with ``vertices``, a cell
        with the least of its vertices). Births and deaths are the values
        themselves, so a finite interval has birth > death, as GUDHI and
        CubicalRipser report them when run on the negated array and negated
        back.
    periodic: True wraps every axis, or a bool per axis in the array's axis
        order (shape[0] first) wraps those marked: the last cubes of the axis
        meet its first, as on a torus (``--periodic``; GUDHI's
        ``PeriodicCubicalComplex(periodic_dimensions=...)``). A wrapping grid
        takes the explicit store: slower, and the values are copied.
    locations: also return "locations": per dimension an int64 array of
        shape (n, 2 * axes), row i the coordinates (as ``array[i, j, ..]``
        indexes it) of the cube (with ``vertices``, vertex) whose value is
        interval i's birth, then of the one whose value is its death; -1 for
        a class that never dies (``--locations``: the command line's
        ``NAME_k_locations.txt`` for the same ``.npy``). Not with
        ``periodic``, for now.
    cycles: True: also return "cycles", a representative cycle of every
        finite interval; K: of the K longest finite intervals of each
        dimension (``--cycles [K]``). "cycles"[k][i] is interval i's cycle
        in dgms[k], an int64 array of its k-cells, one a row, by their
        coordinates on the doubled lattice in the array's axis order (2i for
        vertex coordinate i, 2i + 1 along an axis the cell spans: pixel
        (i, j) is (2i+1, 2j+1)); None for a class that never dies or one not
        chosen. Its cells are all in the complex at the birth, and it bounds
        at the death and not before: the command line's
        ``NAME_k_cycles.txt``. With a modulus p above 2 each row ends with
        the cell's coefficient in [1, p) (the file's last field), the chain
        a cycle with the signed cubical incidences. Not with ``periodic``,
        for now.
    modulus: the coefficients, Z/p for a prime p below 65536 (``--modulus``;
        GUDHI's ``homology_coeff_field``), on the fast path; with
        ``periodic`` on the explicit store.
    threads: worker threads of this call, 1 to 1024 (``--threads``; default:
        ``MORSEHOM_THREADS`` from the environment, else the cores this
        process may use). Every count gives the same answer; calls from
        several Python threads at once each keep their own count.
    betti: also return the persistent Betti numbers: "births" (every birth
        of the grid, in the order of the filtration) and "betti" (an int64
        array, a row per birth, a column per dimension), as the command
        line's ``_betti.txt`` with ``--betti every``.

    Returns {"dgms": [H0, H1, ...]}, each an (n, 2) float64 array of
    (birth, death) rows, death ``numpy.inf`` for a class that never dies.

    Example: a ring of zeros around a centre of 2; its hole is born at 0 and
    filled at 2, and it never fills below a threshold of 1; the centre is
    where it dies::

        >>> a = np.zeros((3, 3)); a[1, 1] = 2
        >>> [d.tolist() for d in morsehom.cubical(a, maxdim=1)["dgms"]]
        [[[0.0, inf]], [[0.0, 2.0]]]
        >>> morsehom.cubical(a, threshold=1)["dgms"][1].tolist()
        [[0.0, inf]]
        >>> morsehom.cubical(a, locations=True)["locations"][1][:, 2:].tolist()
        [[1, 1]]
    """
    md = _maxdim(maxdim, 0) if maxdim is not None else None
    t = _grid_threshold(threshold)
    a = _grid_array(array)
    wrap, every = _periodic(periodic, a.ndim)
    raw = _core.cubical(a, bool(vertices), -1 if md is None else md, t, bool(superlevel), wrap, every,
                        bool(locations), _cycles(cycles), bool(betti), _modulus(modulus), _threads(threads))
    return _shaped(raw, md, betti, modulus=_modulus(modulus))


def rips(X: Any = None, *, distance_matrix: bool = False, maxdim: int = 1, threshold: Optional[float] = None,
         locations: bool = False, cocycles: bool = False, cycles: Union[None, bool, int] = None, modulus: int = 2,
         threads: Optional[int] = None, betti: bool = False) -> Result:
    """Persistence of a Vietoris-Rips (flag) complex, as ripser.py takes it.

    X: points, an (n, d) array (Euclidean distances; the ``points`` input
        type), or with distance_matrix=True a square distance matrix
        (``distance``): symmetric, 0 on the diagonal, no entry negative or
        NaN, +inf leaves two points unjoined. A ``scipy.sparse`` matrix is a
        distance matrix whose absent entries never join; its diagonal entries
        are the points' births (default 0).
    maxdim: report H0 .. H(maxdim) (default 1); the complex is built to
        maxdim + 1 and never stored.
    threshold: no edge longer than this (default: none).
    locations: also return "locations": per dimension k an int64 array of
        shape (n, 2k + 3), row i the k + 1 vertices (row numbers of X) of
        the simplex whose entry gives interval i's birth, then the k + 2 of
        the one that gives its death; -1 for a class that never dies (the
        command line's ``--locations``), over any modulus.
    cocycles: also return "cocycles": per H1 interval, in dgms[1]'s order,
        an int64 array of shape (m, 3), rows [i, j, c]: edge (i, j), i < j,
        with coefficient c in [1, modulus), the edges sorted (ripser.py's
        do_cocycles; the command line's ``--cocycles``, NAME_1_cocycles.txt).
        Its coboundary is zero on every triangle born before the interval's
        death. Any modulus.
    cycles: True: also return "cycles", a representative cycle of every
        finite interval; K: of the K longest of each dimension (``--cycles
        [K]``, NAME_k_cycles.txt), shaped as for simplicial: "cycles"[k][i]
        is interval i's cycle in dgms[k], an int64 array of shape (m, k + 1)
        of k-simplices by their vertices (row numbers of X), each row
        increasing, the rows increasing; None for a class that never dies or
        one not chosen. With a modulus p above 2 each row ends with the
        simplex's coefficient in [1, p): shape (m, k + 2).
    modulus: the coefficients, Z/p for a prime p below 65536 (``--modulus``;
        ripser.py's ``coeff``), on the flag path as over Z/2.
    threads: worker threads of this call, as for cubical.
    betti: also return the persistent Betti numbers ("births", "betti").

    Returns {"dgms": [H0, ..., H(maxdim)]}; every vertex is born at 0 (or its
    diagonal entry), an edge at its length.

    Example: four points on a square; its hole is born with the sides (1)
    and filled with the diagonals (sqrt 2)::

        >>> sq = np.array([[0, 0], [1, 0], [1, 1], [0, 1]], float)
        >>> morsehom.rips(sq)["dgms"][1].tolist()
        [[1.0, 1.4142135623730951]]
    """
    if X is None:
        raise ValueError("rips needs points or a distance matrix (X)")
    md = _maxdim(maxdim, 1)
    t = _threshold(threshold)
    th = _threads(threads)
    p = _modulus(modulus)
    cyc = _cycles(cycles)
    if _is_sparse(X):
        if not distance_matrix:
            raise ValueError("a sparse matrix is a distance matrix: pass distance_matrix=True")
        if X.shape[0] != X.shape[1]:
            raise ValueError(f"{X.shape[0]} rows of {X.shape[1]} entries: the matrix is not square")
        coo = X.tocoo()
        raw = _core.rips_sparse(int(X.shape[0]), coo.row.astype(np.int64), coo.col.astype(np.int64),
                                coo.data.astype(np.float64), md, t, bool(locations), bool(cocycles), cyc,
                                bool(betti), p, th)
    else:
        a = np.asarray(X)
        if a.dtype.kind not in "biuf":
            raise ValueError(f"an array of dtype {a.dtype}: rips takes numbers")
        if a.ndim != 2:
            raise ValueError(f"{'a distance matrix' if distance_matrix else 'points'} must be a 2-axis array, not {a.ndim}")
        if a.dtype != np.float64 or not a.flags.c_contiguous and not (distance_matrix and a.flags.f_contiguous):
            a = np.ascontiguousarray(a, dtype=np.float64)
        raw = _core.rips(a, bool(distance_matrix), md, t, bool(locations), bool(cocycles), cyc, bool(betti), p, th)
    return _shaped(raw, md, betti, cycles_as="cocycles", modulus=p)


def _is_sparse(X: Any) -> bool:
    """Whether X is a scipy.sparse matrix (False without SciPy)."""
    try:
        import scipy.sparse
    except ImportError:
        return False
    return scipy.sparse.issparse(X)


def simplicial(simplices: Any, filtration: Any, *, maxdim: Optional[int] = None, locations: bool = False,
               cycles: Union[None, bool, int] = None, modulus: int = 2, threads: Optional[int] = None,
               betti: bool = False) -> Result:
    """Persistence of a simplicial complex given by simplices and their births.

    simplices: a list of simplices, each a sequence of vertex ids (any
        non-negative integers), or a 2-D integer array of one simplex a row.
    filtration: one birth per simplex. Every face of a listed simplex is in
        the complex, born with the least birth of the listed simplices it lies
        in (as the command line reads ``simtop`` and ``nmfsimtop`` files).
    maxdim: report H0 .. H(maxdim); the complex is built to maxdim + 1
        (default: all of it, every dimension reported).
    locations: also return "locations": per dimension k an int64 array of
        shape (n, 2k + 3), row i the k + 1 vertex ids of the simplex giving
        interval i's birth, then the k + 2 of the one giving its death, each
        simplex's ids increasing; -1 for a class that never dies (as for
        rips; the command line's ``--locations``, by the caller's ids).
    cycles: True: also return "cycles", a representative cycle of every
        finite interval; K: of the K longest of each dimension (``--cycles
        [K]``). "cycles"[k][i] is interval i's cycle in dgms[k], an int64
        array of shape (m, k + 1): its k-simplices by their vertex ids, each
        row increasing, the rows in increasing order; None for a class that
        never dies or one not chosen. For H0 the vertex of the class and
        that of the elder class it joins; above, a cycle of simplices all
        born by the birth, a boundary at the death and not before. With a
        modulus p above 2 each row ends with the simplex's coefficient in
        [1, p), for its ids in increasing order (the facet without the i-th
        having incidence (-1)^i): shape (m, k + 2).
    modulus: the coefficients, Z/p for a prime p below 65536 (``--modulus``;
        GUDHI's ``homology_coeff_field``), on the same fast path as Z/2.
    threads: worker threads of this call, as for cubical.
    betti: also return the persistent Betti numbers ("births", "betti").

    Returns {"dgms": [H0, H1, ...]}.

    Example: a hollow triangle whose hole is filled at 5; the edge (1, 2)
    closes it and the triangle fills it::

        >>> got = morsehom.simplicial([[0, 1], [1, 2], [0, 2], [0, 1, 2]], [0, 1, 2, 5],
        ...                           locations=True, cycles=True)
        >>> got["dgms"][1].tolist(), got["locations"][1].tolist()
        ([[2.0, 5.0]], [[0, 2, 0, 1, 2]])
        >>> got["cycles"][1][0].tolist()
        [[0, 1], [0, 2], [1, 2]]
    """
    md = _maxdim(maxdim, 0) if maxdim is not None else None
    births = np.asarray(filtration, dtype=np.float64).ravel()
    if isinstance(simplices, np.ndarray) and simplices.ndim == 2:
        if simplices.dtype.kind not in "iu":
            raise ValueError(f"vertex ids must be integers, not {simplices.dtype}")
        count, width = simplices.shape
        vertices = np.ascontiguousarray(simplices, dtype=np.int64).ravel()
        starts = np.arange(count + 1, dtype=np.int64) * width
    else:
        rows = [np.asarray(s).ravel() for s in simplices]
        for r in rows:
            if r.size and r.dtype.kind not in "iu":
                raise ValueError(f"vertex ids must be integers, not {r.dtype}")
        count = len(rows)
        vertices = np.concatenate(rows).astype(np.int64) if rows else np.empty(0, np.int64)
        starts = np.concatenate([[0], np.cumsum([r.size for r in rows])]).astype(np.int64)
    if births.size != count:
        raise ValueError(f"{count} simplices and {births.size} births: one birth per simplex")
    p = _modulus(modulus)
    raw = _core.simplicial(vertices, starts, births, -1 if md is None else md, bool(locations), _cycles(cycles),
                           bool(betti), p, _threads(threads))
    return _shaped(raw, md, betti, modulus=p)


def run(input_type: str, path: Union[str, os.PathLike], *, engine: str = "a", edges: Optional[str] = None,
        maxdim: Optional[int] = None, threshold: Optional[float] = None, vertices: bool = False,
        superlevel: bool = False, periodic: Union[None, bool, Sequence[bool]] = None, locations: bool = False,
        cycles: Union[None, bool, int] = None, modulus: int = 2, betti: Optional[str] = None,
        infinity: Optional[str] = None,
        threads: Optional[int] = None) -> Result:
    """Any input type of the command line on a file: what its result files hold.

    input_type: as on the command line (``npy``, ``image``, ``points``,
        ``cubtop``, ``simtop``, ``rips``, ``ricci``, ...); case does not matter.
    path: the input file.
    engine: the command line's engine letter (a, e, r, c, s); every letter
        gives the same result.
    edges: for ``ricci``, the edge-birth file.
    maxdim, threshold, vertices, superlevel, threads: the command line's
        --dim, --threshold, --vertices, --superlevel and --threads, on the
        types that take them (--dim and --threshold on the flag types and on
        ``cubtop``, ``npy`` and ``image``, --superlevel on those three grids).
    periodic: ``--periodic`` on the grid types: True wraps every axis, a bool
        per axis those marked (in the order the command line names them:
        ``cubtop`` the file's, ``npy`` its shape's, ``image`` row first).
    locations: ``--locations``; the result holds "locations" as for cubical,
        in the axis order of the files.
    cycles: ``--cycles [K]``; the result holds "cycles" as for cubical.
    modulus: ``--modulus``, Z/p for a prime p below 65536.
    betti: ``--betti``, "every", "changes" or "none" (default: the type's);
        with "none" the result has no "births" and "betti".
    infinity: ``--infinity``, "inf" or "-1": the marker in the files; the
        result holds ``numpy.inf`` for a class that never dies either way.
    An option the input type does not take is a ValueError with the
    program's message.

    Returns {"dgms": [...], "births": ..., "betti": ...}: one diagram per
    interval file and the Betti table, with the rows the file holds (the
    field's formats, such as ``npy`` and ``points``, write a row only where a
    number changes).
    A file that cannot be opened raises FileNotFoundError.
    """
    md = -1 if maxdim is None else _maxdim(maxdim, 0)
    wrap, every = _periodic(periodic, None)
    for name, value, allowed in (("betti", betti, ("every", "changes", "none")), ("infinity", infinity, ("inf", "-1"))):
        if value is not None and value not in allowed:
            raise ValueError(f"{name} takes {', '.join(allowed)}, not {value!r}")
    raw = _core.run(str(input_type), os.fspath(path), str(engine), "" if edges is None else os.fspath(edges), md,
                    _grid_threshold(threshold), bool(vertices), bool(superlevel), wrap, every, bool(locations),
                    _cycles(cycles), betti or "", infinity or "", _modulus(modulus), _threads(threads))
    return _shaped(raw, None, betti != "none", modulus=_modulus(modulus))
