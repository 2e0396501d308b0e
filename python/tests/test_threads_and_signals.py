"""The GIL is released while computing, Ctrl-C stops a long computation soon,
and a large array is read where it lies."""
from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import morsehom
from conftest import EXAMPLES


def _in_child(code: str, env: dict | None = None) -> dict:
    """Runs code in a fresh interpreter; its last line of output is JSON."""
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, **(env or {})))
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.splitlines()[-1])


def _cores() -> int:
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)


@pytest.mark.skipif(_cores() < 2, reason="needs two cores")
def test_two_threads_compute_side_by_side():
    a = np.random.default_rng(0).random((700, 700))
    b = np.random.default_rng(1).random((700, 700))

    # One worker thread each: the calls compete for the GIL, not for cores.
    def alone() -> float:
        t = time.perf_counter()
        morsehom.cubical(a, threads=1)
        return time.perf_counter() - t

    def together() -> float:
        ts = [threading.Thread(target=morsehom.cubical, args=(x,), kwargs={"threads": 1}) for x in (a, b)]
        t = time.perf_counter()
        for th in ts:
            th.start()
        for th in ts:
            th.join()
        return time.perf_counter() - t

    alone()  # warm
    # A held GIL would make two take twice one; the machine's load is noise, so the best of five.
    ratio = min(together() / alone() for _ in range(5))
    assert ratio < 1.6, f"two threads took {ratio:.2f} times one"


def test_calls_at_once_keep_their_own_thread_counts():
    """Each call's count is its own: calls at once with 1, 2 and 4 workers
    give what each gives alone (a count shared through the process would race)."""
    rng = np.random.default_rng(4)
    grids = [rng.random((300, 300)) for _ in range(3)]
    points = rng.random((150, 3))
    alone = [morsehom.cubical(g, threads=1, betti=True) for g in grids] + [morsehom.rips(points, threads=1)]
    got: dict = {}

    def call(i: int, threads: int) -> None:
        got[i] = (morsehom.cubical(grids[i], threads=threads, betti=True) if i < 3
                  else morsehom.rips(points, threads=threads))

    for _ in range(2):
        ts = [threading.Thread(target=call, args=(i, n)) for i, n in enumerate((4, 2, 1, 3))]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
        for i, want in enumerate(alone):
            for k, (g, w) in enumerate(zip(got[i]["dgms"], want["dgms"])):
                np.testing.assert_array_equal(g, w, err_msg=f"call {i} H{k}")
            if "betti" in want:
                np.testing.assert_array_equal(got[i]["betti"], want["betti"])


INTERRUPTED = """
    import json, os, signal, sys, threading, time
    import numpy as np, morsehom
    call = {call}
    def ctrl_c():
        time.sleep(0.5)
        global fired
        fired = time.perf_counter()
        os.kill(os.getpid(), signal.SIGINT)
    threading.Thread(target=ctrl_c, daemon=True).start()
    try:
        call()
        out = {{"interrupted": False}}
    except KeyboardInterrupt:
        out = {{"interrupted": True, "after": time.perf_counter() - fired}}
    # The module is fine afterwards.
    out["after_ok"] = len(morsehom.cubical(np.eye(3))["dgms"]) == 3
    print(json.dumps(out))
"""

LONG = [
    ("cubical", "lambda: morsehom.cubical(np.random.default_rng(0).random((2000, 2000)))"),
    ("rips", "lambda: morsehom.rips(np.random.default_rng(0).random((2000, 3)), maxdim=1)"),
]


@pytest.mark.parametrize("name,call", LONG, ids=[c[0] for c in LONG])
def test_ctrl_c_interrupts_within_a_second(name, call):
    out = _in_child(INTERRUPTED.format(call=call))
    assert out["interrupted"], f"{name} finished before Ctrl-C: make it longer"
    # A second on a machine with a core to spare; where every core is busy the
    # stopping thread waits its turn, so the bound stretches with the load.
    limit = max(1.0, os.getloadavg()[0] / _cores())
    assert out["after"] < limit, f"{name} stopped {out['after']:.2f} s after Ctrl-C (limit {limit:.2f} s)"
    assert out["after_ok"]


# The peak of this process's own memory (VmHWM: ru_maxrss keeps the
# parent's across exec, and pytest's grows with the tests before).
PEAK = """
    import json, tracemalloc
    import numpy as np, morsehom
    def peak():
        for line in open("/proc/self/status"):
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    a = np.random.default_rng(0).random((1200, 1200))
    wide = np.zeros((1200, 1201))
    wide[:, :1200] = a
    passed = {form}
    before = peak()
    tracemalloc.start()  # sees NumPy's allocations, so a copy of the array
    morsehom.cubical(passed{kw})
    copies = tracemalloc.get_traced_memory()[1]
    tracemalloc.stop()
    after = peak()
    print(json.dumps({{"grew": (after - before) * 1024, "copies": copies, "array": a.nbytes}}))
"""


def test_a_contiguous_array_is_not_copied(cli, tmp_path):
    borrowed = _in_child(PEAK.format(form="a", kw=""))
    # The same values as a view that is not contiguous: converted into a copy held while computing.
    # NumPy's allocations during the call tell the two apart whatever the process's earlier peak.
    copied = _in_child(PEAK.format(form="wide[:, :1200]", kw=""))
    assert copied["copies"] - borrowed["copies"] > 0.75 * borrowed["array"], (borrowed, copied)
    # The limits are applied as the values are read, not to a copy.
    limited = _in_child(PEAK.format(form="a", kw=", superlevel=True, threshold=0.1"))
    assert limited["copies"] - borrowed["copies"] < 0.5 * borrowed["array"], (borrowed, limited)
    # Never more than the command line's peak on the same .npy plus the array.
    path = tmp_path / "big.npy"
    np.save(path, np.random.default_rng(0).random((1200, 1200)))
    cli_peak = _in_child(f"""
import json, resource, subprocess
subprocess.run([{cli!r}, "npy", {str(path)!r}, {str(tmp_path / 'out')!r}], stdout=subprocess.DEVNULL, check=True)
print(json.dumps({{"peak": resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024}}))
""")["peak"]
    assert borrowed["grew"] <= cli_peak, (borrowed, cli_peak)
