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

# ---- Files damaged in one chosen way ----
# Damage that once dropped a whole file, or hung the game, without a word of
# which file: a root start tag broken, a stray closing tag, a PNG cut inside
# its end chunk, a named pipe in place of a file. The game is started on a
# copy of data/ with the one file damaged, is sent Escape once it is up, and
# must end by itself with a line that names the file. Its output is kept as
# build/<preset>/damage-named/<case>.log.
named="build/$preset/damage-named"
mkdir -p "$named"
game="$PWD/build/$preset/ostrane"
named_case() { # name, file under data/, how: edit (sed script) | cut (percent) | pipe
  local name=$1 file=$2 how=$3 arg=${4:-} scratch out pid i up=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/ostrane-named-XXXXXX")
  cp -rs "$PWD/data" "$scratch/data"
  rm "$scratch/data/$file"
  case $how in
    edit) sed -e "$arg" "data/$file" >"$scratch/data/$file" ;;
    cut) head -c $(( $(stat -c %s "data/$file") * arg / 100 )) "data/$file" >"$scratch/data/$file" ;;
    pipe) mkfifo "$scratch/data/$file" ;;
  esac
  out="$named/$name.log"
  (cd "$scratch" && ALSOFT_DRIVERS=null exec "$game") >"$out" 2>&1 &
  pid=$!
  # Up once the first step has passed: the sound bank is read there
  for i in $(seq 1 600); do
    if grep -q "Loading audio data\|Cannot read the sound bank" "$out" && xdotool search --name '^Ostrane$' >/dev/null 2>&1; then
      up=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$up" = 1 ]; then
    xdotool windowfocus --sync "$(xdotool search --name '^Ostrane$' | head -n 1)" >/dev/null 2>&1 || true
    xdotool key Escape >/dev/null 2>&1 || true
  fi
  for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  local verdict code=0
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    verdict="FAILED: hangs"
    status=1
  else
    wait "$pid" || code=$?
  fi
  if [ -n "${verdict:-}" ]; then
    :
  elif ! grep -F "$(basename "$file")" "$out" | grep -E "Error|Warning|Failed|failed|Cannot|not found|Missing|Invalid" >/dev/null; then
    verdict="FAILED: no line names the file"
    status=1
  else
    verdict="ok, ended with status $code"
  fi
  rm -rf "$scratch"
  echo "named $name: $verdict (log $out)"
}
named_case bank-root audio.xml edit 's/<bank>/|bank>/'
named_case bank-stray-close audio.xml edit '/name="stone"/i </bank>'
named_case gui-root gui.xml edit 's/<gui width/|gui width/'
named_case guiskin-cut guiskin.png cut 97
named_case gui-pipe gui.xml pipe
named_case material-pipe object.mat pipe
named_case sound-pipe sounds/yoink.wav pipe
# ---- end of files damaged in one chosen way ----

# --- Numbers nothing can use -------------------------------------------------
# Shipped files with one number each that no reader may take as it is: buffer
# sizes and a mistyped format, particle rates, counts and pools, a gain, a
# blend buffer, model vertices, positions, orientations and lights, a texture
# wider than the GPU takes, a WAV's data size and rate, gui sizes, alphas,
# angles and counts, and the editor's file (its numbers, or a pipe or a folder
# in its place) once F12 opens it. Each must be refused with a message naming
# its file while the game goes on, no OpenGL error may follow, and the game
# ends on Escape.
numbers_log="build/$preset/damage-sweep-numbers.log"
ctest --test-dir "build/$preset" -R 'DataNumbersGL' -j "$(nproc)" --timeout 900 -V >"$numbers_log" 2>&1 || status=$?
echo "numbers: $(grep -c "\[ outcome  \] .*: ran" "$numbers_log" || true) ran on with a message naming the file (log $numbers_log)"
grep -E "tests passed|\(Failed\)|\(Timeout\)" "$numbers_log" || true
# -----------------------------------------------------------------------------

exit $status
