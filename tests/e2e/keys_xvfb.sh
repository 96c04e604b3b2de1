#!/usr/bin/env bash
# End to end: real X key taps on the graphics window reach "on key" twice, pressed and
# released, with their virtual-key codes; Alt among them, while Alt+letter still opens a
# menu there and a tap of Alt in the console still hands the keyboard to the menu bar.
# Usage: keys_xvfb.sh MOXPAD
set -euo pipefail
moxpad=$1
source "$(dirname "$0")/xvfb_common.sh"

# Each event appends its code and pressed to a list that the file always holds whole.
printf '%s\n' 'on key {append global keys $code $pressed; store keys.txt $keys}' \
  'canvas 200 150' >"$work/keys.mox"
start_moxpad keys.mox moxpad.log
xdotool key F5
wait_for_file "$work/keys.txt" 100
[ -s "$work/keys.txt" ] || { echo "the canvas took no key after F5 ran the script"; exit 1; }
sleep 0.5

logged() { cat "$work/keys.txt" 2>/dev/null || true; }

# Taps KEY on the canvas and expects EVENTS to follow what the log held before.
tap() {
  local key=$1 events=$2 before expect
  before=$(logged)
  expect="${before:+$before }$events"
  xdotool key "$key"
  for _ in $(seq 30); do [ "$(logged)" = "$expect" ] && return 0; sleep 0.1; done
  echo "a tap of $key gave '$(logged | cut -c $((${#before} + 1))-)', not ' $events'"
  exit 1
}

# Only keys at the first level of Xvfb's keymap: xdotool reaches the others with a
# modifier held, whose own events would join the log.
tap alt "18 1 18 0"
# Alt left nothing behind: the canvas still has the keyboard, not the menu bar.
tap a "65 1 65 0"
tap shift "16 1 16 0"
tap ctrl "17 1 17 0"
tap Num_Lock "144 1 144 0"
tap Scroll_Lock "145 1 145 0"
tap F13 "124 1 124 0"
tap F24 "135 1 135 0"
tap Super_L "91 1 91 0"
tap Menu "93 1 93 0"
tap Print "44 1 44 0"

# Alt+F on the canvas opens File, whose N makes a new editor; what is typed there runs.
xdotool key alt+f
sleep 0.5
xdotool key n
sleep 0.5
xdotool type --delay 15 'store mnemonic.txt ok'
xdotool key F5
wait_for_file "$work/mnemonic.txt" 50
[ -s "$work/mnemonic.txt" ] || { echo "Alt+F, N on the canvas made no new editor"; exit 1; }

# In the console a tap of Alt hands the keyboard to the menu bar: F opens File there.
xdotool key F2
sleep 0.5
xdotool key alt
sleep 0.3
xdotool key f
sleep 0.5
xdotool key n
sleep 0.5
xdotool type --delay 15 'store tapped.txt ok'
xdotool key F5
wait_for_file "$work/tapped.txt" 50
[ -s "$work/tapped.txt" ] || { echo "Alt, F, N in the console made no new editor"; exit 1; }

echo "taps on the canvas gave both events with their codes: $(logged)"
echo "Alt+F, N on the canvas and Alt, F, N in the console each opened a new editor"
