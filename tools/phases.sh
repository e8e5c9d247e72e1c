# Sourced by the build and test scripts: ostrane_phase NAME prints a line that
# marks the start of a phase, with the seconds since the clock was started.
# .ci/run starts the clock (OSTRANE_PHASE_CLOCK, seconds since the epoch) and
# reads the phases' lengths off these lines; a script run alone starts its own.
: "${OSTRANE_PHASE_CLOCK:=$(date +%s)}"
export OSTRANE_PHASE_CLOCK
ostrane_phase() {
  echo "=== phase: $1 (at $(($(date +%s) - OSTRANE_PHASE_CLOCK)) s) ==="
}
