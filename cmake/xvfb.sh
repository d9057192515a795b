# Sourced. start_xvfb [--setsid] GEOMETRY [XVFB-ARGS...] starts a virtual X display of its own and
# waits until it takes clients. Xvfb picks a free display number itself (-displayfd), so runs side
# by side never race for one. Sets DISPLAY and XVFB_PID; non-zero when the server did not come up.
# XVFB_LOG: a file that takes what the server says (else it goes nowhere).
# Beside the server runs x11-window-states.py, which keeps the windows' WM_STATE as a window manager
# would (the display has none): without it Wine's x11 driver waits 2 s on every hide of a window it
# manages. It ends with the server. CORVANE_WINDOW_STATES=0 leaves it out (display_benchmark).
start_xvfb() {
  local launcher="" number=""
  if [ "${1:-}" = --setsid ]; then launcher=setsid; shift; fi
  local geometry=$1
  shift
  coproc CORVANE_XVFB { exec $launcher Xvfb -displayfd 1 -screen 0 "$geometry" -nolisten tcp "$@" 2>"${XVFB_LOG:-/dev/null}"; }
  XVFB_PID=$CORVANE_XVFB_PID
  # The number is written once the server listens.
  read -r -t 30 number <&"${CORVANE_XVFB[0]}" || true
  if [ -z "$number" ]; then
    kill "$XVFB_PID" 2>/dev/null
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
  [ "${CORVANE_WINDOW_STATES:-1}" != 0 ] || return 0
  local ready="" states
  exec {states}< <(exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/x11-window-states.py" \
                     2>>"${XVFB_LOG:-/dev/null}")
  read -r -t 30 ready <&"$states" || true
  exec {states}<&-
  if [ "$ready" != ready ]; then
    kill "$XVFB_PID" 2>/dev/null
    echo "the virtual display's window states did not start (python3-xlib missing? scripts/run-tests installs it)" >&2
    return 1
  fi
}
