#!/usr/bin/env bash
# End to end: Stop by a real click on the toolbar's button while a script keeps MoxPad
# busy. The button shows enabled (its red) from the start of the run; a click ends the
# script with "interrupted" and the console takes the next command. The press, which
# reaches the button only after the script, makes no click that stops the run started
# behind it; a click on another window that covers the button stops nothing.
# Usage: stop_xvfb.sh MOXPAD
set -euo pipefail
moxpad=$1
here=$(dirname "$0")
source "$here/xvfb_common.sh"

# With mode 1 the script lets events through, so that events reach MoxPad while it runs.
printf 'store started.txt 1\nif {[read mode.txt] == 1} {while 1 {process}}\nwhile 1 {}\n' \
  >"$work/busy.mox"

fail() {
  echo "$1"
  cat "$work/moxpad.log" 2>/dev/null || true
  exit 1
}

# Runs the current editor (busy.mox) with F5 in mode $1 and waits until the script runs.
run_busy() {
  printf '%s' "$1" >"$work/mode.txt"
  rm -f "$work/started.txt"
  xdotool windowfocus --sync "$window"
  xdotool key F5
  wait_for_file "$work/started.txt" 100
  [ -s "$work/started.txt" ] && return 0
  fail "F5 did not start the busy script"
}

# The pixels of the Stop button's red on screen: "count left top right bottom". A greyed
# button has none.
stop_red() {
  xwd -root -silent >"$work/screen.xwd"
  python3 "$here/xwd_pixels.py" "$work/screen.xwd" 200 40 40
}

# Finds the red Stop button (it must show enabled while the script runs) and sets stopx
# and stopy to its middle.
find_stop() {
  local count left top right bottom
  read -r count left top right bottom < <(stop_red)
  [ "$count" -gt 0 ] || fail "$1: the Stop button does not look enabled while the script runs"
  stopx=$(((left + right) / 2))
  stopy=$(((top + bottom) / 2))
}

# Waits until the Stop button is greyed again: the run has ended and MoxPad is idle.
wait_until_greyed() {
  for _ in $(seq 20); do
    [ "$(stop_red | cut -d' ' -f1)" = 0 ] && return 0
    sleep 0.2
  done
  fail "$1: the script still runs"
}

still_runs() {
  sleep 1
  [ "$(stop_red | cut -d' ' -f1)" != 0 ] || fail "$1: the script was stopped"
}

console_text() {
  xdotool key F2
  sleep 1
  xdotool key ctrl+a ctrl+c
  sleep 0.5
  xclip -o -selection clipboard 2>/dev/null || true
}

# The repro: a script that never lets events through, stopped by a click on the button.
start_moxpad busy.mox moxpad.log
run_busy 0
sleep 0.5
find_stop "a busy script"
xdotool mousemove "$stopx" "$stopy" click 1
wait_until_greyed "a click on Stop"
console=$(console_text)
[ "$(grep -c '^MOX Error: interrupted$' <<<"$console")" = 1 ] ||
  fail "the console does not show the interrupt once: $console"
xdotool key End
xdotool type --delay 15 'store after.txt ok'
xdotool key Return
wait_for_file "$work/after.txt" 100
[ "$(cat "$work/after.txt" 2>/dev/null)" = ok ] || fail "the console took no command after the stop"

# The press that stopped a busy script waits behind it, and so do F5 and the release that
# follow; F5 starts a run that lets events through, in which the release arrives. Press and
# release must not make a click that stops that run. A second MoxPad has the editor current
# again.
kill $app 2>/dev/null || true
wait $app 2>/dev/null || true
start_moxpad busy.mox moxpad.log
run_busy 0
find_stop "a busy script in a new MoxPad"
printf 1 >"$work/mode.txt"
rm -f "$work/started.txt"
xdotool mousemove "$stopx" "$stopy" mousedown 1
sleep 0.3
xdotool key F5
sleep 0.3
xdotool mouseup 1
wait_for_file "$work/started.txt" 100
[ -s "$work/started.txt" ] || fail "F5 pressed behind the busy script started no run"
still_runs "the click that stopped the run before"
# A click on the button while the script lets events through stops it as well, once.
xdotool mousemove "$stopx" "$stopy" click 1
wait_until_greyed "a click on Stop while the script calls process"

# Another window over the button takes the click: the script under it goes on. It lets
# events through, so that its window is drawn again once the other has gone.
run_busy 1
(cd "$work" && exec "$moxpad") >"$work/other.log" 2>&1 &
other=$!
cover=
for _ in $(seq 100); do
  cover=$(xdotool search --all --onlyvisible --pid $other --name '^MoxPad$' 2>/dev/null |
    head -n 1) && [ -n "$cover" ] && break
  sleep 0.1
done
[ -n "$cover" ] || fail "the covering MoxPad showed no window"
xdotool windowmove --sync "$cover" $((stopx - 300)) $((stopy - 200))
sleep 0.5
xdotool mousemove "$stopx" "$stopy" click 1
sleep 0.5
kill $other
wait $other 2>/dev/null || true
still_runs "a click on a window over the button"
xdotool mousemove "$stopx" "$stopy" click 1
wait_until_greyed "a click on Stop once nothing covers it"

console=$(console_text)
[ "$(grep -c '^MOX Error: interrupted$' <<<"$console")" = 3 ] ||
  fail "three runs stopped, but the console shows: $console"
