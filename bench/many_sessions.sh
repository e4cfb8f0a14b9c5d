#!/bin/bash
# Many sessions at once: CLIENTS dalvq processes, each running SELECTS
# single-row SELECTs from one command file, against one stand-in (started
# here on 127.0.0.1, without the request log). Prints the wall time of the
# whole run, the CPU seconds of the stand-in and of all the clients, REPS
# times. A benchmark, not a test.
# usage: bench/many_sessions.sh [BUILD] [CLIENTS] [SELECTS] [REPS]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-build} in /*) build=$1 ;; *) build=$root/${1:-build} ;; esac
clients=${2:-40}
selects=${3:-300}
reps=${4:-3}
export QUORVANEDIR="$build/qvdir"
for f in programs/dalvq server/qvserver tools/qvreg; do
  [ -x "$build/$f" ] || { echo "many_sessions: $build/$f is missing (make build)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/many_sessions.XXXXXX") || exit 1
. "$root/scripts/qvserver.sh"
trap 'qvs_stop; rm -rf "$work"' EXIT
QVS_NOLOG=1 qvs_start "$build/server/qvserver" "$build/tools/qvreg" "$root/data/registry/default.reg" \
  "$work/s" || { cat "$work/s/qvserver.err" >&2; exit 1; }
cd "$work" || exit 1
dalvq=$build/programs/dalvq
awk 'BEGIN { for (i = 0; i < 10; i++) printf "%d|name %d\n", i, i }' >small.unl
printf '%s\n' "create database logged with log;" "create table s (id integer, name char(20));" \
  "load from 'small.unl' insert into s;" >make.sql
"$dalvq" - make.sql >/dev/null 2>make.err || { cat make.err >&2; exit 1; }
awk -v n="$selects" 'BEGIN { for (i = 0; i < n; i++) print "select * from s where id = 5;" }' >small.sql

ticks=$(getconf CLK_TCK)
server_ticks() { awk '{ print $14 + $15 }' "/proc/$QVS_PID/stat"; }
echo "$clients clients of $selects SELECTs each, $(basename "$build")"
printf '%6s %10s %12s %12s\n' run wall stand-in clients
for r in $(seq 1 "$reps"); do
  before=$(server_ticks)
  start=$(date +%s.%N)
  # The subshell's children are the clients: `times` gives their CPU.
  cpu=$( (
    pids=()
    for c in $(seq 1 "$clients"); do "$dalvq" logged small.sql >/dev/null 2>"err.$c" & pids+=($!); done
    failed=0
    for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
    times >times.out
    tail -n 1 times.out
    echo "$failed"
  ))
  end=$(date +%s.%N)
  after=$(server_ticks)
  failed=$(echo "$cpu" | tail -n 1)
  [ "$failed" = 0 ] || { echo "many_sessions: $failed clients failed, e.g.:" >&2; tail -n 3 err.* >&2 | head; exit 1; }
  cpu=$(echo "$cpu" | head -n 1)
  client_cpu=$(echo "$cpu" | awk '{ n = 0; for (i = 1; i <= 2; i++) {
    split($i, t, "m"); n += t[1] * 60 + t[2] } printf "%.2f", n }')
  printf '%6d %10.2f %12.2f %12s\n' "$r" "$(echo "$end - $start" | bc)" \
    "$(echo "scale=2; ($after - $before) / $ticks" | bc)" "$client_cpu"
done
