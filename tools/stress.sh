#!/usr/bin/env bash
# Runs part of the suite again and again on two cores while busy loops load
# those same cores: a test that waits on the clock or on luck shows itself
# here long before it fails a CI run.
#   bash tools/stress.sh BUILD_DIR CORES PASSES [ctest arguments...]
#   e.g. bash tools/stress.sh build/test 0,1 10 -L gl
# OSTRANE_STRESS_BUSY=0 leaves out the busy loops (a sanitised build is slow
# enough on two cores by itself).
# Each pass's log is kept as ${TMPDIR:-/tmp}/stress-<build>-<cores>-<pass>.log.
# One run per build folder at a time: ctest lists each program's tests into
# the build folder as it starts, and two runs would read each other's lists
# half written.
set -uo pipefail
cd "$(dirname "$0")/.."
build="$1"; cores="$2"; passes="$3"; shift 3
. tools/xvfb.sh
ostrane_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
. tools/sanitizers.sh
busy=()
[ "${OSTRANE_STRESS_BUSY:-1}" = 0 ] || for c in ${cores//,/ }; do
  taskset -c "$c" bash -c 'while :; do :; done' &
  busy+=($!)
done
trap 'kill ${busy[*]} 2>/dev/null; kill "${OSTRANE_XVFB_PID:-}" 2>/dev/null || true' EXIT
failed=0
for i in $(seq 1 "$passes"); do
  log="${TMPDIR:-/tmp}/stress-$(basename "$build")-${cores//,/-}-$i.log"
  start=$(date +%s)
  taskset -c "$cores" ctest --test-dir "$build" --no-label-summary -j 4 --timeout 900 "$@" >"$log" 2>&1
  rc=$?
  echo "pass $i: exit $rc in $(($(date +%s) - start)) s; $(grep -E 'tests passed' "$log")"
  grep -E '\((Failed|Timeout|SEGFAULT)\)|Exception' "$log"
  [ "$rc" -ne 0 ] && failed=$((failed + 1))
done
echo "failed passes: $failed of $passes"
[ "$failed" -eq 0 ]
