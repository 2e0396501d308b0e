#!/usr/bin/env python3
"""Fails when the project's own #include "..." lines form a circle, between
files or between folders. An include is looked up beside the including file,
then from the top of the tree, then from tests/ (the test support headers)."""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
SEARCH = [ROOT, os.path.join(ROOT, "tests")]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def sources():
    for top, dirs, files in os.walk(ROOT):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        for f in sorted(files):
            if f.endswith((".h", ".hpp", ".cpp", ".cc")):
                yield os.path.relpath(os.path.join(top, f), ROOT)


def resolve(including, name):
    for base in [os.path.join(ROOT, os.path.dirname(including))] + SEARCH:
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            return os.path.relpath(path, ROOT)
    return None


def circles(graph):
    """The strongly connected components of more than one node, or with a self-loop (Tarjan)."""
    index, low, on, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1 or v in graph.get(v, ()):
                found.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    files, folders, unresolved = {}, {}, []
    for src in sources():
        with open(os.path.join(ROOT, src), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(src, m.group(1))
                if target is None:
                    unresolved.append(f"{src}: {m.group(1)}")
                    continue
                files.setdefault(src, set()).add(target)
                a, b = os.path.dirname(src), os.path.dirname(target)
                if a != b:
                    folders.setdefault(a, set()).add(b)
    for u in unresolved:
        print(f"note: include not found in the tree: {u}")
    bad = 0
    for kind, graph in (("files", files), ("folders", folders)):
        for comp in circles(graph):
            bad += 1
            print(f"include circle between {kind}: " + " -> ".join(comp))
            for v in comp:
                for w in sorted(graph.get(v, ())):
                    if w in comp:
                        print(f"    {v} includes {w}")
    if bad:
        return 1
    print(f"no include circles ({len(files)} files, {len(folders)} folders with includes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
