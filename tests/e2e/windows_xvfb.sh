#!/usr/bin/env bash
# End to end: the real moxpad at its designed size under Xvfb. The toolbar's hints read the
# same after Save and Run were enabled and disabled again as at start; the documentation
# window opens with its left edge (and its icon) on screen; the graphics window, taller than
# the client area, scrolls so that its bottom row of canvas pixels can be seen.
# Usage: windows_xvfb.sh MOXPAD
set -euo pipefail
moxpad=$1
source "$(dirname "$0")/xvfb_common.sh"
pixels="$(dirname "$0")/xwd_pixels.py"

# Without a file: Save and Run start disabled and stay so until a child changes them, so
# the first hints shown are the ones every later hint must match.
start_moxpad "" moxpad.log
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT
[ "$WIDTH" = 638 ] && [ "$HEIGHT" = 440 ] || { echo "the main window is $WIDTH x $HEIGHT"; exit 1; }

# The toolbar's row: the middle of the Documentation button's red book.
xwd -root -silent >"$work/screen.xwd"
read -r count _ top _ bottom < <(python3 "$pixels" "$work/screen.xwd" 150 40 40)
[ "$count" -gt 0 ] || { echo "found no Documentation button on screen"; exit 1; }
row=$(((top + bottom) / 2))

tooltip_window() {
  for id in $(xdotool search --onlyvisible --classname moxpad 2>/dev/null); do
    case "$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null)" in
      *_NET_WM_WINDOW_TYPE_TOOLTIP*) echo "$id"; return 0 ;;
    esac
  done
  return 1
}

# Rests the pointer on the button whose left edge is at LEFT and saves the hint's picture
# as NAME.png; then moves away until the hint has gone.
capture_hint() {
  local left=$1 name=$2 tip=
  xdotool mousemove $((X + left + 12)) "$row"
  for _ in $(seq 50); do tip=$(tooltip_window) && break; sleep 0.1; done
  [ -n "$tip" ] || { echo "no hint showed for the button at $left ($name)"; exit 1; }
  sleep 0.5  # painted
  import -window "$tip" "$work/$name.png"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 40))
  for _ in $(seq 50); do tooltip_window >/dev/null || break; sleep 0.1; done
}

same_picture() {
  compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>/dev/null ||
    { echo "the hint $2 differs from $1 (the hint at start)"; exit 1; }
}

capture_hint 48 save-at-start
capture_hint 80 run-at-start
xdotool key ctrl+n  # an editor in front: Save and Run are enabled
sleep 1
capture_hint 48 save-enabled
capture_hint 80 run-enabled
xdotool key F2  # the console in front: disabled again
sleep 1
capture_hint 48 save-disabled
capture_hint 80 run-disabled
for state in enabled disabled; do
  same_picture save-at-start "save-$state"
  same_picture run-at-start "run-$state"
done
hint_width=$(identify -format '%w' "$work/save-at-start.png")

# F1: the documentation window, wider than the client area, shows its icon (the red book of
# the title bar, not the toolbar's) right at the area's left edge.
xdotool key F1
sleep 1
xwd -root -silent >"$work/screen.xwd"
read -r count left _ _ _ < <(python3 "$pixels" "$work/screen.xwd" 160 40 40)
[ "$count" -gt 0 ] || { echo "the documentation window's icon is not on screen"; exit 1; }
[ "$left" -ge "$X" ] && [ "$left" -lt $((X + 24)) ] ||
  { echo "the documentation window's icon is at x = $left, the area begins at $X"; exit 1; }
doc_icon=$left

# F3, then a drawing along the canvas's bottom row from the console: hidden below the area
# until the area is scrolled down, then all of it on screen.
xdotool key F3
sleep 1
xdotool key F2
sleep 1
xdotool type --delay 15 'color [rgb 255 0 0]; box 0 [expr [height] - 10] 9 [expr [height] - 1]'
xdotool key Return
xdotool key F3
sleep 1
xwd -root -silent >"$work/screen.xwd"
read -r count _ _ _ _ < <(python3 "$pixels" "$work/screen.xwd" 255 0 0)
[ "$count" -lt 100 ] || { echo "the graphics window fits the area: nothing to scroll to"; exit 1; }
# The vertical scroll bar runs down the area's right edge: the wheel over it scrolls to the
# end (a click may land on its slider, which is nearly as long as the bar).
xdotool mousemove $((X + WIDTH - 7)) $((Y + HEIGHT / 2)) click --repeat 40 --delay 30 5
sleep 0.5
xwd -root -silent >"$work/screen.xwd"
read -r count left top right bottom < <(python3 "$pixels" "$work/screen.xwd" 255 0 0)
if [ "$count" != 100 ]; then
  echo "scrolled to the end, the canvas's bottom row shows $count of its 100 red pixels"
  exit 1
fi

echo "the Save and Run hints read as at start after the actions changed ($hint_width px wide);"
echo "the documentation window's icon shows at x = $doc_icon, the area's left edge at $X;"
echo "scrolled down, the graphics window shows its canvas's bottom row at y = $top..$bottom"
