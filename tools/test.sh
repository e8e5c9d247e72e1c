#!/usr/bin/env bash
# The test command: installs what is missing, builds, provides an X display
# and runs the whole suite. OSTRANE_PRESET picks the build (default: test).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${OSTRANE_PRESET:-test}"
. tools/phases.sh
ostrane_phase "$preset: packages"
bash tools/install-deps.sh
ostrane_phase "$preset: configure"
cmake --preset "$preset" >/dev/null
ostrane_phase "$preset: build"
cmake --build --preset "$preset"
. tools/xvfb.sh
ostrane_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
. tools/sanitizers.sh
# Twice as many tests as cores: many of them spend part of their time
# waiting on an X server, a child program or the disk, and one per core
# leaves the cores idle for about a third of the run.
ostrane_phase "$preset: tests"
run_ctest() {
  ctest --test-dir "build/$preset" --output-on-failure --no-label-summary -j "$((2 * $(nproc)))" --timeout 600 "$@"
}
run_ctest
