#!/usr/bin/env bash
# Builds the fuzz targets (fuzz preset: clang, libFuzzer, ASan + UBSan, in the
# same build folder as the sanitizer tests, so that CI compiles the engine for
# both only once) and runs each one over its seed corpus; the committed
# corpora are never written. Fails on any crash, leak, sanitizer report or
# hang, keeping the input under build/asan/runs/<target>/.
#
# Usage: tools/fuzz.sh [seconds per target, default 20] [target ...]
# OSTRANE_FUZZ_JOBS sets how many targets run at once (default: all cores).
#
# Without OSTRANE_FUZZ_SEED each target runs for the seconds given from a
# fresh random seed, over a scratch copy of its corpus: the long local runs
# that look for new faults.
# With OSTRANE_FUZZ_SEED set (as CI does) the pass is the same from run to
# run, on every clone and with any number of jobs, under the Xvfb that this
# script starts and with the same packages installed (the README says what
# was measured): libFuzzer's random seed is that number, each target is
# handed its seed files in the order of their names (C locale; a directory
# lists them in the order the clone happened to write them, and libFuzzer
# keeps that order among files of one size) and stops after the count of
# inputs its options file gives as "seeded-runs=N", however long they take on
# this machine. A fault the pass can reach then fails every run, or none. The
# seconds are not used. Each count was set from the target's own seeded run,
# pinned to one quiet core: some 5.5 s each, long seeds and corpus loading
# included (the gui target, where the newest faults were, about twice that),
# some 110 processor seconds in all.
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

# Most targets' seeded counts take 2 to 7 processor seconds; these take
# longer (gui about 35, dds 10, png 10). They start first, so that the short
# ones fill the cores beside them and no long one is left running alone at
# the end. The order in which targets run changes none of their inputs.
slow_first=(gui dds png)
by_name=("${targets[@]}")
ordered=()
for name in "${slow_first[@]}"; do
  [[ " ${targets[*]} " == *" $name "* ]] && ordered+=("$name")
done
for name in "${targets[@]}"; do
  [[ " ${slow_first[*]} " == *" $name "* ]] || ordered+=("$name")
done
targets=("${ordered[@]}")

bash tools/install-deps.sh
# The resource targets build OpenGL objects: they need a display, and the
# software renderer keeps their runs alike from machine to machine.
# shellcheck source=tools/xvfb.sh
source tools/xvfb.sh
callers_display="${DISPLAY:-}"
ostrane_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
. tools/phases.sh
ostrane_phase "fuzz: configure"
cmake --preset fuzz >/dev/null
ostrane_phase "fuzz: build"
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"
ostrane_phase "fuzz: runs"

bin=build/asan/fuzz
runs=build/asan/runs
jobs="${OSTRANE_FUZZ_JOBS:-$(nproc)}"
seed="${OSTRANE_FUZZ_SEED:-}"
if [ -n "$seed" ] && ! [[ "$seed" =~ ^[0-9]+$ ]]; then
  echo "OSTRANE_FUZZ_SEED must be a number" >&2
  exit 2
fi

# The libFuzzer flags of a target's options file, and the seeded pass's count
options() { grep -v -e '^#' -e '^seeded-runs=' "fuzz/$1/$1.options" 2>/dev/null || true; }
seeded_runs() { sed -n 's/^seeded-runs=\([0-9][0-9]*\)$/\1/p' "fuzz/$1/$1.options" 2>/dev/null | tail -n 1; }

if [ -n "$seed" ]; then
  for name in "${targets[@]}"; do
    if [ -z "$(seeded_runs "$name")" ]; then
      echo "fuzz/$name/$name.options gives no seeded-runs=N for the seeded pass" >&2
      exit 2
    fi
    # libFuzzer takes the list of seed files split at commas
    if find "fuzz/$name/corpus" -maxdepth 1 -type f -name '*,*' 2>/dev/null | grep -q .; then
      echo "fuzz/$name/corpus holds a file name with a comma" >&2
      exit 2
    fi
  done
fi

# Where memory lies takes some targets down other branches (one gui input,
# run again and again, covered a few dozen edges more or fewer), and the
# values the code compares, which libFuzzer copies into new inputs, differ
# from clone to clone in some targets: the inputs a run keeps, and so those
# it tries next, would change with them. The seeded pass runs with the layout
# of memory fixed and makes no inputs from compared values (-use_cmp=0). The
# build lays the program out alike wherever the clone lies (CMakeLists.txt):
# the sanitizer's vtable checks cache by address, and each hit or miss is a
# branch of its own to the coverage.
fixed_layout=()
if [ -n "$seed" ]; then
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_layout=(setarch "$(uname -m)" -R)
  else
    echo "fuzz: address randomisation cannot be turned off here (setarch -R): the seeded pass may differ from run to run" >&2
  fi
fi

run_target() {
  local name="$1" work="$runs/$1"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  local args=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/")
  if [ -n "$seed" ]; then
    # The seeds by name; the scratch corpus starts empty and takes only what
    # this run finds
    local seeds
    seeds="$(find "fuzz/$name/corpus" -maxdepth 1 -type f 2>/dev/null | LC_ALL=C sort | paste -s -d, -)"
    # libFuzzer reads its output corpus again every second by default and
    # runs what it finds there at that moment: a clock in the sequence
    args+=(-seed="$seed" -runs="$(seeded_runs "$name")" -reload=0 -use_cmp=0)
    [ -n "$seeds" ] && args+=(-seed_inputs="$seeds")
  else
    if [ -d "fuzz/$name/corpus" ]; then cp -r "fuzz/$name/corpus/." "$work/corpus/"; fi
    args+=(-max_total_time="$seconds")
  fi
  [ -f "fuzz/$name/$name.dict" ] && args+=(-dict="fuzz/$name/$name.dict")
  # shellcheck disable=SC2207
  args+=($(options "$name"))
  local rc=0
  # Leaks inside the OpenGL driver are suppressed as in the tests; stdin is
  # closed so that an input naming /dev/stdin cannot wait on the terminal.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1:intercept_tls_get_addr=0"
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # The seeded pass hands the fuzzer only these, with no path of the clone's:
  # the environment lies at the top of the stack, and a pass run with the
  # caller's (the working folder, the shell's own) reached other inputs from
  # one clone to another. Where the engine's objects lie reaches the coverage
  # too (a set keyed by address, the hash of a string that ends near the end
  # of a page), and the software renderer's allocations move them: so its
  # cache of compiled shaders is off (shared by every program of the user and
  # kept across runs, it is written on a thread of its own, and whether a
  # shader is found there depends on earlier runs and on that thread's
  # timing), and it draws on the calling thread (by default it starts one
  # thread per core, and their number changed the line of particlefile). A
  # display that the caller gave may need the cookie that XAUTHORITY (or else
  # HOME) leads to; the display the script starts needs none, and the
  # environment stays as fixed.
  local run=("${fixed_layout[@]}")
  if [ -n "$seed" ]; then
    local display=(DISPLAY="$DISPLAY")
    if [ -n "$callers_display" ]; then
      [ -n "${XAUTHORITY:-}" ] && display+=(XAUTHORITY="$XAUTHORITY")
      [ -n "${HOME:-}" ] && display+=(HOME="$HOME")
    fi
    run=(env -i PATH=/usr/bin:/bin "${display[@]}" LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true LP_NUM_THREADS=0
      ASAN_OPTIONS="$ASAN_OPTIONS" LSAN_OPTIONS="suppressions=tools/lsan.supp:print_suppressions=0"
      UBSAN_OPTIONS="$UBSAN_OPTIONS" "${run[@]}")
  fi
  : >"$work/log"
  # libFuzzer cuts every input it fuzzes to the target's -max_len. A seed
  # longer than that (a fault that only a large file reaches) is run whole
  # first, on its own, as a file given by name is.
  local limit long=()
  limit="$(options "$name" | sed -n 's/^-max_len=\([0-9][0-9]*\)$/\1/p' | tail -n 1)"
  if [ -n "$seed" ] && [ -n "$limit" ] && [ -d "fuzz/$name/corpus" ]; then
    mapfile -t long < <(find "fuzz/$name/corpus" -maxdepth 1 -type f -size +"$limit"c | LC_ALL=C sort)
  fi
  if [ ${#long[@]} -gt 0 ]; then
    "${run[@]}" "$bin/fuzz_$name" -timeout=30 -rss_limit_mb=2048 "${long[@]}" </dev/null >>"$work/log" 2>&1 || rc=$?
  fi
  if [ "$rc" = 0 ]; then
    "${run[@]}" "$bin/fuzz_$name" "${args[@]}" "$work/corpus" </dev/null >>"$work/log" 2>&1 || rc=$?
  fi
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
for name in "${by_name[@]}"; do
  work="$runs/$name"
  rc="$(cat "$work/rc" 2>/dev/null || echo missing)"
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 || true)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")"
  corp="$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")"
  if [ "$rc" = 0 ] && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$work/log"; then
    if [ -n "$seed" ]; then limit="of $(seeded_runs "$name") from seed $seed"; else limit="in at most ${seconds} s"; fi
    echo "fuzz $name: ok, ${execs:-?} runs ${limit}, coverage ${cov:-?}, corpus ${corp:-?} inputs"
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
