#!/usr/bin/env bash
# The test command: installs what is missing, builds, provides an X display
# and runs the whole suite. OSTRANE_PRESET picks the build (default: test).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
preset="${OSTRANE_PRESET:-test}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
. tools/xvfb.sh
ostrane_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_ctest() {
  ctest --test-dir "build/$preset" --output-on-failure --no-label-summary -j "$(nproc)" --timeout 600 "$@"
}
run_ctest
