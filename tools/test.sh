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
# The leak checker walks each thread's dynamically allocated TLS blocks as
# it recorded them from __tls_get_addr; with this C library that record can
# hold a stale block (seen as a tracer crash after a passing GL test, more
# often on a loaded machine). Without the interception those blocks are
# plain heap reached from the thread's vector and are still scanned.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=0:intercept_tls_get_addr=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Twice as many tests as cores: many of them spend part of their time
# waiting on an X server, a child program or the disk, and one per core
# leaves the cores idle for about a third of the run.
run_ctest() {
  ctest --test-dir "build/$preset" --output-on-failure --no-label-summary -j "$((2 * $(nproc)))" --timeout 600 "$@"
}
run_ctest
