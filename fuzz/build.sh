#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer: fuzz/build.sh [OUTDIR] (default build-fuzz-targets).
# Needs clang with libFuzzer (Debian: apt-get install clang); CXX picks another.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz-targets}"
mkdir -p "$out"
CXX="${CXX:-clang++}"
flags=(-std=c++17 -O1 -g -fno-omit-frame-pointer -Wall -Wextra
       -fsanitize=address,undefined -fno-sanitize-recover=all -DMORSEHOM_NO_POOL -I"$root")

# The driver's files, as CMakeLists.txt lists them.
driver=$(sed -n '/^set(MORSEHOM_DRIVER_SOURCES/,/)/p' "$root/CMakeLists.txt" | grep -o '[a-z]*/[a-z_]*\.cpp')
objs=()
pids=()
for src in $driver; do
  obj="$out/$(basename "$src" .cpp).o"
  "$CXX" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$root/$src" -o "$obj" &
  pids+=($!)
  objs+=("$obj")
done
for p in "${pids[@]}"; do wait "$p"; done
pids=()
for src in "$root"/fuzz/fuzz_*.cpp; do
  name="$(basename "$src" .cpp)"
  "$CXX" "${flags[@]}" -fsanitize=fuzzer "$src" "${objs[@]}" -lpng -ltiff -o "$out/$name" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
echo "fuzz targets in $out"
