#!/usr/bin/env bash
# End to end: the console under real typing. Output of many lines in one command leaves
# the caret's line in view, so that what is typed next shows; a script printing without
# end keeps MoxPad's memory bounded and still ends at Ctrl+Break.
# Usage: console_xvfb.sh MOXPAD
set -euo pipefail
moxpad=$1
source "$(dirname "$0")/xvfb_common.sh"
here=$(dirname "$0")

printf 'while 1 {print spam}\n' >"$work/spam.mox"
start_moxpad spam.mox moxpad.log
xdotool key F2  # the console to the front, taking the typing
sleep 1
xdotool type --delay 15 'for {set i 0} {$i < 20} {inc i} {print L$i}'
xdotool key Return
sleep 1
xwd -root -silent >"$work/before.xwd"
xdotool type --delay 15 'WWWWWWWWWWWWWWWW'
sleep 0.3
xwd -root -silent >"$work/after.xwd"
# Sixteen letters make hundreds of pixels; the caret's blink a dozen.
changed=$(python3 "$here/xwd_diff.py" "$work/before.xwd" "$work/after.xwd")
[ "$changed" -gt 200 ] || { echo "typing after 20 lines of output changed $changed pixels: it is out of view"; exit 1; }
xdotool key ctrl+a BackSpace

# The runaway printer, from the editor: ten seconds of output, then Ctrl+Break.
xdotool key ctrl+Tab
sleep 0.5
xdotool key F5
most=0
for _ in $(seq 20); do
  sleep 0.5
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status")
  [ "$rss" -gt "$most" ] && most=$rss
done
# The sanitizers' shadow memory and quarantine add to what the console holds.
limit=$((400 * 1024))
grep -qa __asan_init "$moxpad" && limit=$((1200 * 1024))
[ "$most" -le "$limit" ] || { echo "printing for 10 s took MoxPad to $((most / 1024)) MB"; exit 1; }
xdotool key ctrl+Pause
sleep 2
xdotool key F2
sleep 0.5
xdotool key ctrl+End
xdotool type --delay 15 'print [expr 6 * 7]'
xdotool key Return
sleep 1
xdotool key ctrl+a ctrl+c
sleep 1
tail=$(xclip -o -selection clipboard 2>/dev/null | tail -n 4 | tr '\n' '|')
case "$tail" in
  *"spam|MOX Error: interrupted|print [expr 6 * 7]|42|"*) ;;
  *) echo "the console does not end with the interrupt and the next command: '$tail'"; exit 1 ;;
esac
lines=$(xclip -o -selection clipboard 2>/dev/null | wc -l)
[ "$lines" -le 1000000 ] || { echo "the console holds $lines lines"; exit 1; }

echo "typing after 20 lines of output showed ($changed pixels changed);"
echo "printing for 10 s peaked at $((most / 1024)) MB, the console kept $lines lines, Ctrl+Break ended it"
