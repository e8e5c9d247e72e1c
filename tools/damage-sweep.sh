#!/usr/bin/env bash
# The damaged-data sweep in full: every file under data/ missing, cut short
# and with bytes changed, each a run of the real game, with a fresh seed (or
# the one given) and, under the sanitizers, every kind of damage rather than
# the one a file that CI tries. Prints how each kind of damage ended.
#
# Usage: tools/damage-sweep.sh [seed]   OSTRANE_PRESET picks the build (test).
# A failure names its case and seed; replay it with
#   OSTRANE_DAMAGE_SEED=<seed> ctest --test-dir build/<preset> -R '<case>'
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${OSTRANE_PRESET:-test}"
seed="${1:-$(( $(date +%s) % 100000 ))}"
cmake --build "build/$preset" --target ostrane test_puzzle
. tools/xvfb.sh
ostrane_start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1 OSTRANE_DAMAGE_SEED="$seed" OSTRANE_DAMAGE_ALL=1
. tools/sanitizers.sh
log="build/$preset/damage-sweep-$seed.log"
echo "seed $seed, log $log"
status=0
ctest --test-dir "build/$preset" -R 'DataDamageGL' -j "$(nproc)" --timeout 900 -V >"$log" 2>&1 || status=$?
for kind in missing truncated changed; do
  ran=$(grep -c "\[ outcome  \] .* $kind: ran" "$log" || true)
  stopped=$(grep -c "\[ outcome  \] .* $kind: stopped" "$log" || true)
  echo "$kind: $ran ran, $stopped stopped with a message"
done
grep -E "tests passed|\(Failed\)|\(Timeout\)" "$log" || true

# --- Numbers nothing can use -------------------------------------------------
# Shipped files with one number each that no reader may take as it is: buffer
# sizes, particle rates, counts and pools, a gain, a blend buffer. Each must be
# refused with a message naming its file while the game goes on.
numbers_log="build/$preset/damage-sweep-numbers.log"
ctest --test-dir "build/$preset" -R 'DataNumbersGL' -j "$(nproc)" --timeout 900 -V >"$numbers_log" 2>&1 || status=$?
echo "numbers: $(grep -c "\[ outcome  \] .*: ran" "$numbers_log" || true) ran on with a message naming the file (log $numbers_log)"
grep -E "tests passed|\(Failed\)|\(Timeout\)" "$numbers_log" || true
# -----------------------------------------------------------------------------

exit $status
