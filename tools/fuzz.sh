#!/usr/bin/env bash
# Builds the fuzz targets (fuzz preset: clang, libFuzzer, ASan + UBSan, in the
# same build folder as the sanitizer tests, so that CI compiles the engine for
# both only once) and runs each one for a while over a scratch copy of its seed
# corpus; the committed corpora are never written. Fails on any crash, leak,
# sanitizer report or hang, keeping the input under build/asan/runs/<target>/.
#
# Usage: tools/fuzz.sh [seconds per target, default 20] [target ...]
# OSTRANE_FUZZ_JOBS sets how many targets run at once (default: all cores).
# OSTRANE_FUZZ_SEED fixes libFuzzer's random seed, so that a run repeats what
# an earlier (longer) run with the same seed already went through, and
# OSTRANE_FUZZ_RUNS caps the number of inputs each target tries, so that a
# faster machine does not go past what that earlier run covered; CI sets both.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
[ $# -gt 0 ] && shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: tools/fuzz.sh [seconds] [target ...]" >&2
  exit 2
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/*/; do
    name="$(basename "$dir")"
    [ -f "fuzz/$name/$name.cpp" ] && targets+=("$name")
  done
fi

for name in "${targets[@]}"; do
  if [ ! -f "fuzz/$name/$name.cpp" ]; then
    echo "no fuzz target named $name" >&2
    exit 2
  fi
done

bash tools/install-deps.sh
# The resource targets build OpenGL objects: they need a display, and the
# software renderer keeps their runs alike from machine to machine.
# shellcheck source=tools/xvfb.sh
source tools/xvfb.sh
ostrane_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

bin=build/asan/fuzz
runs=build/asan/runs
jobs="${OSTRANE_FUZZ_JOBS:-$(nproc)}"
for setting in OSTRANE_FUZZ_SEED OSTRANE_FUZZ_RUNS; do
  if [ -n "${!setting:-}" ] && ! [[ "${!setting}" =~ ^[0-9]+$ ]]; then
    echo "$setting must be a number" >&2
    exit 2
  fi
done

run_target() {
  local name="$1" work="$runs/$1"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  if [ -d "fuzz/$name/corpus" ]; then cp -r "fuzz/$name/corpus/." "$work/corpus/"; fi
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$work/artifacts/")
  [ -n "${OSTRANE_FUZZ_SEED:-}" ] && args+=(-seed="$OSTRANE_FUZZ_SEED")
  [ -n "${OSTRANE_FUZZ_RUNS:-}" ] && args+=(-runs="$OSTRANE_FUZZ_RUNS")
  [ -f "fuzz/$name/$name.dict" ] && args+=(-dict="fuzz/$name/$name.dict")
  # shellcheck disable=SC2207
  [ -f "fuzz/$name/$name.options" ] && args+=($(grep -v '^#' "fuzz/$name/$name.options"))
  local rc=0
  # Leaks inside the OpenGL driver are suppressed as in the tests; stdin is
  # closed so that an input naming /dev/stdin cannot wait on the terminal.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1:intercept_tls_get_addr=0" \
  LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$bin/fuzz_$name" "${args[@]}" "$work/corpus" </dev/null >"$work/log" 2>&1 || rc=$?
  echo "$rc" >"$work/rc"
}

# The last wait names the runs' own processes: a bare wait would also wait for
# the Xvfb started above, which runs until this script exits.
running=0
pids=()
for name in "${targets[@]}"; do
  run_target "$name" &
  pids+=("$!")
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done

failed=0
for name in "${targets[@]}"; do
  work="$runs/$name"
  rc="$(cat "$work/rc" 2>/dev/null || echo missing)"
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 || true)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")"
  corp="$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")"
  if [ "$rc" = 0 ] && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$work/log"; then
    echo "fuzz $name: ok, ${execs:-?} runs (at most ${seconds} s), coverage ${cov:-?}, corpus ${corp:-?} inputs"
  else
    failed=1
    summary="$(grep -m1 -E '^SUMMARY: |runtime error:|check failed:|ERROR: libFuzzer' "$work/log" || true)"
    input="$(ls "$work/artifacts" 2>/dev/null | head -n 1)"
    echo "fuzz $name: FAILED (exit $rc) ${summary}"
    [ -n "$input" ] && echo "  input: $work/artifacts/$input"
    echo "  log:   $work/log"
    tail -n 60 "$work/log" | sed 's/^/  | /'
  fi
done
exit "$failed"
