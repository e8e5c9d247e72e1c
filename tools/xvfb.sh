# Sourced by the run and test commands: when no X display is set, start a
# private Xvfb (1280x1024, 24-bit) and export DISPLAY; it is stopped on exit.
ostrane_start_xvfb() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local n=90
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp >"${TMPDIR:-/tmp}/ostrane-xvfb-${n}.log" 2>&1 &
  OSTRANE_XVFB_PID=$!
  trap 'kill "$OSTRANE_XVFB_PID" 2>/dev/null || true' EXIT
  export DISPLAY=":${n}"
  local i
  for i in $(seq 1 100); do
    if xdpyinfo >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "Xvfb did not start on ${DISPLAY}" >&2
  return 1
}
