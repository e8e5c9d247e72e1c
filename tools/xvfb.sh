# Sourced by the run and test commands: when no X display is set, start a
# private Xvfb (1280x1024, 24-bit) and export DISPLAY; it is stopped on exit.
# The server picks a free display number itself and writes it once it takes
# connections: two scripts starting at the same moment never share one.
ostrane_start_xvfb() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local number
  number=$(mktemp "${TMPDIR:-/tmp}/ostrane-xvfb-XXXXXX")
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number" >"${number}.log" 2>&1 &
  OSTRANE_XVFB_PID=$!
  trap 'kill "$OSTRANE_XVFB_PID" 2>/dev/null || true' EXIT
  # However slow the machine: wait while the server lives, as long as it
  # takes to start (under a load of twenty it took longer than ten seconds,
  # trying one taken display number after another), up to two minutes
  local waited=0
  while kill -0 "$OSTRANE_XVFB_PID" 2>/dev/null && [ "$waited" -lt 1200 ]; do
    if [ -s "$number" ] && xdpyinfo -display ":$(head -n 1 "$number")" >/dev/null 2>&1; then
      export DISPLAY=":$(head -n 1 "$number")"
      rm -f "$number"
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "Xvfb did not start (see ${number}.log)" >&2
  return 1
}
