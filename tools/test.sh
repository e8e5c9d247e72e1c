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
# LeakSanitizer's tracer, which stops every thread of a finished test to scan
# for leaks, now and then crashes itself ("Tracer caught signal") while the GL
# driver's threads wind down; the test's own result is not in question. Only
# when that is in the output are the failed tests run once more, and they must
# pass then. Any other failure stands as it is.
log="build/$preset/ctest.log"
status=0
run_ctest 2>&1 | tee "$log" || status=$? # pipefail: ctest's status
if [ "$status" -ne 0 ] && grep -q "Tracer caught signal" "$log"; then
  echo "LeakSanitizer's tracer crashed; running the failed tests once more"
  status=0
  run_ctest --rerun-failed || status=$?
fi
exit "$status"
