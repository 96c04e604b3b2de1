#!/usr/bin/env bash
# The code editor on a large file (see bench/editor_bench.cpp): builds MoxPad's benchmark
# program and runs it, by default on the offscreen platform. An argument sets the number
# of lines (200000, about 10 MB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build" >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$root/build/mox_editor_bench" "$@"
