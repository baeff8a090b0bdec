#!/usr/bin/env bash
# Runs a command on a virtual X display (xvfb-run); with --wm a small window manager runs beside
# it. Exits 77, which CTest reports as skipped, when a needed tool is missing.
#   run_gui.sh [--wm] COMMAND [ARGS...]
set -euo pipefail
wm=()
if [[ "${1:-}" == "--wm" ]]; then
  wm=(--wm)
  shift
fi

if [[ "${ZELTO_ON_DISPLAY:-}" != 1 ]]; then
  for tool in xvfb-run xauth; do
    command -v "$tool" >/dev/null || { echo "$tool not found: skipped"; exit 77; }
  done
  if ((${#wm[@]})); then
    command -v openbox >/dev/null || { echo "openbox not found: skipped"; exit 77; }
  fi
  export ZELTO_ON_DISPLAY=1
  # A random first display number keeps parallel runs from racing for the same one.
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "${wm[@]}" "$@"
fi

if ((${#wm[@]})); then
  source "$(dirname "$0")/x_waits.sh"
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  trap 'kill "$wm_pid" 2>/dev/null || true' EXIT
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  wait_for 60 wm_ready || { echo "FAIL the window manager did not start within 60 s"; exit 1; }
fi
"$@"
