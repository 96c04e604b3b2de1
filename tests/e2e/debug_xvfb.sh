#!/usr/bin/env bash
# End to end: one debugging run with real keys. F9 sets a breakpoint in a loop's code,
# Ctrl+F5 runs to it, the Variables window shows the paused function's values (its row
# copied), F10 steps over, F8 goes on from pass to pass until the run ends.
# Usage: debug_xvfb.sh MOXPAD
set -euo pipefail
moxpad=$1
source "$(dirname "$0")/xvfb_common.sh"

cat >"$work/debug.mox" <<'EOF'
func total {n} {
  set sum 0
  for {set i 1} {$i <= $n} {inc i} {
    inc sum $i
  }
  return $sum
}
set result [total 4]
store debugged.txt "result $result"
EOF
start_moxpad debug.mox moxpad.log

# The breakpoint on "inc sum $i", the fourth line.
xdotool key ctrl+Home Down Down Down F9
sleep 0.3
xdotool key ctrl+F5
sleep 1
[ ! -e "$work/debugged.txt" ] || { echo "the run did not pause at the breakpoint"; exit 1; }

# The Variables window: the paused frame's first local is n, which is 4. The stack above
# has the focus; Tab takes it to the table.
xdotool key ctrl+shift+v
sleep 1
xdotool key Tab ctrl+Home ctrl+c
sleep 0.5
copied=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$copied" = 4 ] || { echo "the Variables window's first row copied '$copied', not 4"; exit 1; }

# Step Over: to the step's "inc i" of the same pass; then four passes of the breakpoint's
# line remain, three of them pausing again after the first Continue.
xdotool key F10
sleep 0.5
for pass in 1 2 3; do
  xdotool key F8
  sleep 0.5
  [ ! -e "$work/debugged.txt" ] || { echo "the run ended after $pass Continue, not 4"; exit 1; }
done
xdotool key F8
wait_for_file "$work/debugged.txt" 50
[ "$(cat "$work/debugged.txt" 2>/dev/null)" = "result 10" ] ||
  { echo "the debugged run stored '$(cat "$work/debugged.txt" 2>/dev/null)'"; exit 1; }
echo "paused at the breakpoint, the Variables window showed n = 4, stepped over, went on 4 times"
