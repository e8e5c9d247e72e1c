#!/usr/bin/env bash
# The long random-input run: the real game under the sanitizers (asan preset
# by default), driven by a seeded random player for the given minutes. Prints
# the seed, the inputs sent and the resident memory each minute; fails on a
# crash, a sanitizer report, a hang, or memory after 10 minutes more than
# 10 % above that after one.
#
# Usage: tools/random-play.sh [minutes, default 30] [seed, default: fresh]
# Replay a failure with the seed it printed.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-30}"
seed="${2:-$(( $(date +%s) % 100000 ))}"
preset="${OSTRANE_PRESET:-asan}"
[ -d "build/$preset" ] || cmake --preset "$preset" >/dev/null
cmake --build "build/$preset" --target ostrane test_puzzle
. tools/xvfb.sh
ostrane_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1 OSTRANE_RANDOM_SEED="$seed" OSTRANE_RANDOM_SECONDS=$(( minutes * 60 ))
. tools/sanitizers.sh
log="build/$preset/random-play-$seed.log"
echo "seed $seed, $minutes min, log $log"
status=0
"build/$preset/tests/puzzle/test_puzzle" --gtest_filter='GameProgramGL.SurvivesASeededRandomPlayer' >"$log" 2>&1 || status=$?
grep -E "^\[ (resident|inputs)|OK \]|FAILED \]" "$log" || true
[ $status -eq 0 ] || echo "failed with seed $seed: see $log"
exit $status
