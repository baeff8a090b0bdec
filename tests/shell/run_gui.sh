#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb); with --wm a small window manager runs
# beside it. Exits 77, which CTest reports as skipped, when a needed tool is missing.
#   run_gui.sh [--wm] COMMAND [ARGS...]
set -euo pipefail
wm=no
if [[ "${1:-}" == "--wm" ]]; then
  wm=yes
  shift
fi

for tool in Xvfb xauth; do
  command -v "$tool" >/dev/null || { echo "$tool not found: skipped"; exit 77; }
done
if [[ $wm == yes ]]; then
  command -v openbox >/dev/null || { echo "openbox not found: skipped"; exit 77; }
fi
source "$(dirname "$0")/x_waits.sh"

work=$(mktemp -d)
server_pid=
wm_pid=
stop() {
  local pid
  for pid in "$wm_pid" "$server_pid"; do
    [[ -z $pid ]] && continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT

# Only clients with this cookie get in. The server takes every cookie of its file, whatever display
# the entry names: its number is not known yet.
cookie=$(mcookie)
touch "$work/server.auth" "$work/Xauthority"
xauth -q -f "$work/server.auth" source - <<<"add :0 . $cookie"

# The server takes the first free display number itself and writes it once it accepts clients
# (-displayfd): no two runs can settle on one number, as they could when each picked a number and
# then tried it. -noreset keeps the display as it is while no client is connected.
mkfifo "$work/display"
Xvfb -displayfd 3 -auth "$work/server.auth" -nolisten tcp -noreset -screen 0 1280x800x24 \
  3>"$work/display" >"$work/server.log" 2>&1 &
server_pid=$!
number=
read -r -t 60 number <"$work/display" || true
if [[ ! $number =~ ^[0-9]+$ ]]; then
  echo "FAIL the virtual display did not start"
  cat "$work/server.log"
  exit 1
fi
xauth -q -f "$work/Xauthority" source - <<<"add :$number . $cookie"
export DISPLAY=":$number" XAUTHORITY="$work/Xauthority"

if [[ $wm == yes ]]; then
  # Its output is kept for the failure message. One that exits before it is ready is started again
  # (five starts at most) instead of being waited for until the deadline.
  wm_starts=0
  start_wm() {
    openbox --sm-disable >>"$work/wm.log" 2>&1 &
    wm_pid=$!
    wm_starts=$((wm_starts + 1))
  }
  server_gone() { ! kill -0 "$server_pid" 2>/dev/null; }
  wm_gone() { ! kill -0 "$wm_pid" 2>/dev/null; }
  # True once the window manager is ready, or can no longer become so.
  wm_settled() {
    server_gone && return 0
    if wm_gone; then
      local status=0
      wait "$wm_pid" || status=$?
      echo "(the window manager exited with status $status)" >>"$work/wm.log"
      ((wm_starts < 5)) || return 0
      start_wm
      return 1
    fi
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
  }
  start_wm
  if ! wait_for 60 wm_settled || server_gone || wm_gone; then
    if server_gone; then
      echo "FAIL the virtual display's server exited"
      cat "$work/server.log"
    elif wm_gone; then
      echo "FAIL the window manager exited on each of $wm_starts starts"
    else
      echo "FAIL the window manager did not start within 60 s"
    fi
    echo "the window manager's output on display $DISPLAY:"
    cat "$work/wm.log"
    exit 1
  fi
fi

status=0
"$@" || status=$?
exit "$status"
