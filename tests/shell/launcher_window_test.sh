#!/usr/bin/env bash
# The real launcher on a display with a window manager: its window is 720 x 420 and cannot be
# resized, it shows the bootstrap page, whose screenshot is kept in ARTIFACTS_DIR/launcher-window.png,
# and closing the window ends the program.
#   launcher_window_test.sh LAUNCHER ARTIFACTS_DIR
set -euo pipefail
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

wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zelto Launcher$' | head -n 1) || true
if [[ -z "$wid" ]]; then
  echo "FAIL no window titled Zelto Launcher appeared"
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
for _ in $(seq 100); do
  import -window "$wid" "$shot"
  rgb=$(convert "$shot" -format '%[fx:int(255*p{12,12}.r)] %[fx:int(255*p{12,12}.g)] %[fx:int(255*p{12,12}.b)]' info:)
  read -r r g b <<<"$rgb"
  if ((r < 100 && g < 100 && b < 100)); then
    # Let the first frames of the page settle before the picture is kept.
    sleep 1
    import -window "$wid" "$shot"
    echo "PASS bootstrap page shown ($shot)"
    break
  fi
  sleep 0.2
done
((r < 100 && g < 100 && b < 100)) || { echo "FAIL the page never showed; last corner colour $rgb"; exit 1; }

# The window manager's close binding asks the window to close, as its close button does.
xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL the program still runs after its window was closed"
  exit 1
fi
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || { echo "FAIL exit status $status after closing"; cat "$home/stderr.txt"; exit 1; }
echo "PASS closing the window ends the program"
