#!/usr/bin/env bash
# Installs what is missing, builds, and starts MoxPad with the given arguments (files to
# open; "/run" runs the files after it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "MoxPad needs a graphical display, and this session has none (DISPLAY and" >&2
  echo "WAYLAND_DISPLAY are unset). Run it from a desktop session, or run scripts with" >&2
  echo "$root/build/mox FILE (or $root/build/mox for an interactive session)." >&2
  exit 1
fi
exec "$root/build/moxpad" "$@"
