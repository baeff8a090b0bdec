#!/usr/bin/env bash
# The real launcher on a display with a window manager: its window is 720 x 420 and cannot be
# resized, it shows the bootstrap page, whose screenshot is kept in ARTIFACTS_DIR/launcher-window.png,
# and closing the window ends the program.
#   launcher_window_test.sh LAUNCHER ARTIFACTS_DIR
set -euo pipefail
source "$(dirname "$0")/x_waits.sh"
launcher=$1
artifacts=$2
mkdir -p "$artifacts"
home=$(mktemp -d)
pid=
cleanup() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

HOME=$home XDG_DATA_HOME= "$launcher" 2>"$home/stderr.txt" &
pid=$!

running() { kill -0 "$pid" 2>/dev/null; }
exited() { ! running; }

# One plain search per try: `search --sync` would end with the first X error.
wid=
window_shown() {
  local ids
  ids=$(xdotool search --onlyvisible --name '^Zelto Launcher$') || return 1
  wid=${ids%%$'\n'*}
  [[ -n "$wid" ]]
}
window_shown_or_exited() { window_shown || exited; }
if ! wait_for 60 window_shown_or_exited || [[ -z "$wid" ]]; then
  echo "FAIL no window titled Zelto Launcher appeared within 60 s"
  cat "$home/stderr.txt"
  exit 1
fi

size=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ "$size" == 720x420 ]] || { echo "FAIL window is $size, not 720x420"; exit 1; }
echo "PASS window is 720x420"

# A window that cannot be resized asks the window manager for equal minimum and maximum sizes.
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
if grep -q 'minimum size: 720 by 420' <<<"$hints" && grep -q 'maximum size: 720 by 420' <<<"$hints"; then
  echo "PASS window cannot be resized"
else
  echo "FAIL size hints allow resizing:"
  echo "$hints"
  exit 1
fi

# The icon reaches the window manager as a list of sizes scaled from the 512 x 512 picture.
icons=$(xprop -id "$wid" -notype _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
if grep -q 'Icon (16 x 16)' <<<"$icons" && grep -q 'Icon (128 x 128)' <<<"$icons"; then
  echo "PASS window icon set: $icons"
else
  echo "FAIL window icon sizes: ${icons:-none}"
  exit 1
fi

# The page is up when its dark background replaces the view's initial white.
shot="$artifacts/launcher-window.png"
rgb=none
page_shown() {
  import -window "$wid" "$shot" || return 1
  rgb=$(convert "$shot" -format '%[fx:int(255*p{12,12}.r)] %[fx:int(255*p{12,12}.g)] %[fx:int(255*p{12,12}.b)]' info:) ||
    return 1
  local r g b
  read -r r g b <<<"$rgb"
  ((r < 100 && g < 100 && b < 100))
}
wait_for 60 page_shown || { echo "FAIL the page never showed within 60 s; last corner colour $rgb"; exit 1; }
# The picture kept is taken once the first frames of the page have had time to settle; it is only
# looked at, nothing is judged from it.
sleep 1
wait_for 10 import -window "$wid" "$shot" || true
echo "PASS bootstrap page shown ($shot)"

# The window manager's close binding asks the window to close, as its close button does. A key
# sent while a loaded window manager is still busy can be lost: it is sent again while the window
# stays on screen.
window_gone() {
  local info
  exited && return 0
  info=$(xwininfo -id "$wid" 2>/dev/null) || return 0
  [[ "$info" != *'Map State: IsViewable'* ]]
}
requests=0
until window_gone; do
  if ((requests == 6)); then
    echo "FAIL the window stayed open after $requests close requests"
    exit 1
  fi
  timeout 20 xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4 2>/dev/null || true
  requests=$((requests + 1))
  wait_for 10 window_gone || true
done
if ! wait_for 60 exited; then
  echo "FAIL the program still runs 60 s after its window was closed"
  exit 1
fi
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || { echo "FAIL exit status $status after closing"; cat "$home/stderr.txt"; exit 1; }
echo "PASS closing the window ends the program"
