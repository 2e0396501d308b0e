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

"$CXX" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$root/app/driver.cpp" -o "$out/driver.o"
pids=()
for src in "$root"/fuzz/fuzz_*.cpp; do
  name="$(basename "$src" .cpp)"
  "$CXX" "${flags[@]}" -fsanitize=fuzzer "$src" "$out/driver.o" -lpng -ltiff -o "$out/$name" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
echo "fuzz targets in $out"
