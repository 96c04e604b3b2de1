#!/usr/bin/env bash
# The console's speed (see bench/console_bench.cpp): a script printing 200,000 lines in
# the MoxPad console against mox writing them to a file, by default on the offscreen
# platform. An argument sets the number of lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build" >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$root/build/mox_console_bench" "$root/build/mox" "$@"
