#!/usr/bin/env bash
# Fuzzes every target in parallel for SECONDS each: fuzz/run.sh SECONDS [JOBS_PER_TARGET]
# Builds first (skip with FUZZ_NO_BUILD=1). Work files go to build-fuzz-work/:
# the growing corpus, crash/timeout/leak artifacts and one log per target.
# Inputs worth keeping go to tests/fuzz_regressions/<family>/ by hand.
# FUZZ_ONLY="ricci rips" limits the run to those families. Every target uses
# fuzz/extremes.dict (type limits and their neighbours); -max_len leaves room
# for headers of many axes followed by their records.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
secs="${1:?usage: fuzz/run.sh SECONDS [JOBS_PER_TARGET]}"
jobs="${2:-2}"
bin="${FUZZ_BIN:-$root/build-fuzz-targets}"
work="${FUZZ_WORK:-$root/build-fuzz-work}"
[ "${FUZZ_NO_BUILD:-0}" = 1 ] || "$root/fuzz/build.sh" "$bin"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
pids=()
for exe in "$bin"/fuzz_*; do
  [ -x "$exe" ] || continue
  name="$(basename "$exe")"
  fam="${name#fuzz_}"
  if [ -n "${FUZZ_ONLY:-}" ] && [[ " $FUZZ_ONLY " != *" $fam "* ]]; then continue; fi
  mkdir -p "$work/corpus/$fam" "$work/artifacts/$fam" "$work/logs"
  seeds=("$root/fuzz/corpus/$fam")
  [ -d "$root/tests/fuzz_regressions/$fam" ] && seeds+=("$root/tests/fuzz_regressions/$fam")
  (cd "$work/artifacts/$fam" &&
   "$exe" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
     -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -max_len="${FUZZ_MAX_LEN:-4096}" \
     -dict="$root/fuzz/extremes.dict" \
     -artifact_prefix="$work/artifacts/$fam/" "$work/corpus/$fam" "${seeds[@]}" \
     </dev/null >"$work/logs/$fam.log" 2>&1) &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for fam in "$work"/artifacts/*; do
  [ -n "${FUZZ_ONLY:-}" ] && [[ " $FUZZ_ONLY " != *" $(basename "$fam") "* ]] && continue
  n=$(find "$fam" -maxdepth 1 -type f | wc -l)
  echo "$(basename "$fam"): corpus $(ls "$work/corpus/$(basename "$fam")" | wc -l), artifacts $n"
done
exit $status
