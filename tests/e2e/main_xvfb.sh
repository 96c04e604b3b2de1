#!/usr/bin/env bash
# End to end: the real moxpad under Xvfb, driven by real X input events. It opens a file
# named on the command line and presses F5 to run it, then types a command into the console
# and presses Return; each writes a file, which proves that it ran.
# Usage: main_xvfb.sh MOXPAD
set -euo pipefail
moxpad=$1
source "$(dirname "$0")/xvfb_common.sh"

printf 'store from-editor.txt [expr 2 + 3]\n' >"$work/script.mox"
start_moxpad script.mox moxpad.log
xdotool key F5
wait_for_file "$work/from-editor.txt" 100
ran=$(cat "$work/from-editor.txt" 2>/dev/null || true)
[ "$ran" = "5" ] || { echo "F5 did not run the editor: '$ran'"; cat "$work/moxpad.log"; exit 1; }
xdotool key F2  # the console comes to the front and takes the typing
sleep 1
xdotool type --delay 15 'store result.txt [expr 6 * 7]'
xdotool key Return
wait_for_file "$work/result.txt" 100
result=$(cat "$work/result.txt" 2>/dev/null || true)
if [ "$result" != "42" ]; then
  echo "expected result.txt to hold 42, found '$result'"
  cat "$work/moxpad.log"
  exit 1
fi

# Size the canvas (its first paint gives it pixels), draw from the console, bring the
# graphics window to the front: the real window must show exactly the drawn pixels.
xdotool type --delay 15 'canvas 100 60'
xdotool key Return
sleep 1
xdotool key F2
sleep 1
xdotool type --delay 15 'color [rgb 255 0 0]; box 10 10 29 29'
xdotool key Return
xdotool key F3
sleep 1
xwd -root -silent >"$work/screen.xwd"
read -r count left top right bottom < <(python3 "$(dirname "$0")/xwd_pixels.py" "$work/screen.xwd" 255 0 0)
if [ "$count" != 400 ] || [ $((right - left)) != 19 ] || [ $((bottom - top)) != 19 ]; then
  echo "expected a 20 x 20 red square on screen, found $count pixels in $left,$top..$right,$bottom"
  exit 1
fi

# Real input on the canvas: a click reaches "on down" in canvas pixels, a key "on key".
xdotool key F2
sleep 1
xdotool type --delay 15 'on down {store down.txt "${x},$y"}; on key {store key.txt $code}'
xdotool key Return
xdotool key F3
sleep 1
originx=$((left - 10))
originy=$((top - 10))
xdotool mousemove $((originx + 30)) $((originy + 20)) click 1
wait_for_file "$work/down.txt" 50
down=$(cat "$work/down.txt" 2>/dev/null || true)
[ "$down" = "30,20" ] || { echo "the click reached on down as '$down', not 30,20"; exit 1; }
xdotool key a
wait_for_file "$work/key.txt" 50
key=$(cat "$work/key.txt" 2>/dev/null || true)
[ "$key" = "65" ] || { echo "the key A reached on key as '$key', not 65"; exit 1; }

# Stop: a script that never lets events through, run from an editor with F5, ends at a
# real Ctrl+Break tap (the key X calls Pause); the console shows why and takes the next
# command. A second MoxPad opens that script as its current child.
kill $app 2>/dev/null || true
wait $app 2>/dev/null || true
printf 'store started.txt 1\nwhile 1 {}\n' >"$work/busy.mox"
start_moxpad busy.mox moxpad2.log
xdotool key F5
wait_for_file "$work/started.txt" 100
[ -s "$work/started.txt" ] || { echo "F5 did not start the busy script"; exit 1; }
sleep 0.5
xdotool key ctrl+Pause
sleep 1
xdotool key F2
sleep 1
xdotool key ctrl+a ctrl+c
sleep 0.5
console=$(xclip -o -selection clipboard 2>/dev/null || true)
case "$console" in
  *"MOX Error: interrupted"*) ;;
  *) echo "the console does not show the interrupt:"; echo "$console"; exit 1 ;;
esac
xdotool key End
xdotool type --delay 15 'store after.txt ok'
xdotool key Return
wait_for_file "$work/after.txt" 100
after=$(cat "$work/after.txt" 2>/dev/null || true)
[ "$after" = "ok" ] || { echo "the console took no command after the stop: '$after'"; exit 1; }

# Many lines of output: keys move over them one by one, Enter runs the one the caret is on,
# and a copy of the console has each on a line of its own.
xdotool type --delay 15 'for {set i 0} {$i < 100} {inc i} {print "store line$i $i"}'
xdotool key Return
sleep 1
xdotool key ctrl+End
xdotool key --repeat 60 --delay 10 Up
xdotool key End Return
wait_for_file "$work/line40" 100
line=$(cat "$work/line40" 2>/dev/null || true)
[ "$line" = "40" ] || { echo "Enter on an output line did not run it: '$line'"; exit 1; }
xdotool key ctrl+a ctrl+c
sleep 0.5
copied=$(xclip -o -selection clipboard 2>/dev/null | grep -c '^store line[0-9]* [0-9]*$' || true)
[ "$copied" = "100" ] || { echo "a copy of the console holds $copied output lines, not 100"; exit 1; }

# A save onto a full disk: an Error box says it failed, the file keeps its bytes and the
# editor its "*". The disk is a small tmpfs of our own, filled up; CI runs as root, so mounting
# must work, and a run that cannot mount fails rather than skipping this.
kill $app 2>/dev/null || true
wait $app 2>/dev/null || true
mkdir "$work/full"
if ! mount -t tmpfs -o size=64k tmpfs "$work/full" 2>"$work/mount.log"; then
  echo "could not mount a small tmpfs to save onto a full disk:"
  cat "$work/mount.log"
  exit 1
fi
printf 'print old\n' >"$work/full/a.mox"
dd if=/dev/zero of="$work/full/filler" bs=1k 2>/dev/null || true  # ends when the disk is full
start_moxpad full/a.mox moxpad3.log
# Maximized, the editor's caption shows in the main window's title, which X can read; a
# double click on its title bar (found by the active title bar's colour) maximizes it.
xwd -root -silent >"$work/screen.xwd"
read -r count left top right bottom < <(python3 "$(dirname "$0")/xwd_pixels.py" "$work/screen.xwd" 49 143 202)
[ "$count" -gt 0 ] || { echo "found no active editor's title bar on screen"; exit 1; }
xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2)) click --repeat 2 --delay 80 1
sleep 0.5
xdotool type --delay 15 'word'
sleep 0.3
typed=$(xdotool getwindowname "$window")
# Exactly the caption of the main window with the child's, nothing added by the platform.
case "$typed" in
  "MoxPad - [full/a.mox*]") ;;
  *) echo "the typed editor is not shown modified in the title: '$typed'"; exit 1 ;;
esac
xdotool key ctrl+s
box=
for _ in $(seq 50); do
  box=$(xdotool search --name '^Error$' 2>/dev/null | head -n 1) && [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { echo "a save onto a full disk showed no Error box"; ls -l "$work/full"; exit 1; }
# X shows only the box's caption; its text and icon are checked in tst_code_editor.
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do xdotool search --name '^Error' >/dev/null 2>&1 || break; sleep 0.1; done
if ! printf 'print old\n' | cmp -s - "$work/full/a.mox"; then
  echo "a failed save changed the file:"; od -c "$work/full/a.mox"; exit 1
fi
kept=$(xdotool getwindowname "$window")
case "$kept" in
  *"[full/a.mox*]"*) ;;
  *) echo "after the failed save the title shows the editor unmodified: '$kept'"; exit 1 ;;
esac
left_over=$(ls -A "$work/full" | tr '\n' ' ')
[ "$left_over" = "a.mox filler " ] || { echo "the failed save left files behind: $left_over"; exit 1; }

echo "moxpad ran the file with F5 and the typed commands: results $ran and $result;"
echo "a click on the canvas gave x,y = $down and the key A gave code $key;"
echo "the canvas shows a 20 x 20 red square at screen $left,$top;"
echo "Ctrl+Break stopped a busy script with \"MOX Error: interrupted\" and the console went on;"
echo "Enter on the 41st of 100 output lines ran it, and a copy held the 100 lines;"
echo "a save onto a full disk showed the Error box and kept the file's bytes and the \"*\""
