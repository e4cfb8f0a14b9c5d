#!/bin/bash
# Fuzz campaigns over the libFuzzer programs of a fuzz build (make build-fuzz):
# each target starts from a copy of its committed seed corpus and runs until
# FUZZ_RUNS executions (10 million) or FUZZ_SECONDS (600), FUZZ_JOBS (4)
# targets at once. FUZZ_TARGETS names some targets (default: all). With
# FUZZ_KEEP_GOING=1 a target goes on after a finding (libFuzzer's fork mode).
# Work, logs and findings stay under BUILD/fuzz-work; the last lines tell per
# target how long it ran, how many inputs it executed and what it found. A
# target's fuzz/NAME.dict, when there is one, gives libFuzzer its words.
set -e
build=${1:-build-fuzz}
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
work=$build/fuzz-work
runs=${FUZZ_RUNS:-10000000}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-4}
mkdir -p "$work"

targets=${FUZZ_TARGETS:-$(find "$build" -path "$work" -prune -o -path '*/fuzz/*_fuzz' -type f \
  -perm -u+x -print | sed 's|.*/||' | sort)}

run_one() {
  name=$1
  exe=$(find "$build" -path "$work" -prune -o -path "*/fuzz/$name" -type f -print | head -n 1)
  seeds=$(find "$src" -path "$build" -prune -o -path "*/fuzz/corpus/$name" -type d -print | head -n 1)
  dir=$work/$name
  rm -rf "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  [ -n "$seeds" ] && cp -n "$seeds"/* "$dir/corpus/" 2>/dev/null || true
  extra=""
  # A dictionary of the target's words, when its folder has one (fuzz/NAME.dict).
  [ -n "$seeds" ] && [ -f "$seeds/../../$name.dict" ] && extra="-dict=$seeds/../../$name.dict"
  [ "${FUZZ_KEEP_GOING:-0}" = 1 ] && extra="$extra -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1"
  start=$(date +%s)
  # In the target's own folder: whatever an input makes a reader write lands there.
  cd "$dir"
  QUORVANEDIR=$build/qvdir ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$exe" -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/" $extra "$dir/corpus" >"$dir/log" 2>&1 || true
  end=$(date +%s)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  [ -z "$execs" ] && execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$dir/log" | tail -n 1)
  found=$(ls "$dir/artifacts" | wc -l)
  echo "$name: $((end - start)) s, ${execs:-?} executions, $found finding(s)" >"$dir/summary"
}

for t in $targets; do
  # At most $jobs at once.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 2; done
  run_one "$t" &
done
wait
for t in $targets; do cat "$work/$t/summary"; done
