# Shared by the end-to-end scripts (sourced, after `moxpad` is set): a work folder, an
# Xvfb of our own with the real xcb platform, and start_moxpad. The EXIT trap ends MoxPad
# and Xvfb and removes the folder.
# shellcheck shell=bash
work=$(mktemp -d)
app=
xvfb=
# The full-disk check mounts a small file system in the work folder: unmounted before the
# folder goes, or rm would only empty it.
cleanup() {
  kill $app $xvfb 2>/dev/null || true
  wait $app 2>/dev/null || true
  if mountpoint -q "$work/full" 2>/dev/null; then
    umount "$work/full" 2>/dev/null || umount -l "$work/full" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and tells us which.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM  # the real xcb platform, not offscreen
# In the sanitizer build, the X libraries below Qt read strings past what the strict
# check allows and keep memory to the end; judge only our own code.
export ASAN_OPTIONS=detect_leaks=0:strict_string_checks=0:abort_on_error=1

# Starts moxpad on FILE (in the work folder, output into LOG; an empty FILE opens none) and
# focuses its window: no window manager runs under Xvfb, so directly. The editor opened
# from the command line is the current child, which F5 runs. Sets app and window.
start_moxpad() {
  (cd "$work" && exec "$moxpad" ${1:+"$1"}) >"$work/$2" 2>&1 &
  app=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --name '^MoxPad$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "moxpad showed no window"; cat "$work/$2"; exit 1; }
  xdotool windowfocus --sync "$window"
  sleep 1
}


# Waits until FILE holds something, for at most TENTHS tenths of a second (default 100):
# the scripts under test prove that they ran by the files they store. It never fails, so
# that the check after it can say what went wrong.
wait_for_file() {
  for _ in $(seq "${2:-100}"); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 0
}
