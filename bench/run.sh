#!/usr/bin/env bash
# The benchmark command: installs the peers that are missing (tclsh, jimsh, lua5.4), builds
# mox, and runs bench.py with the given options (see bench.py --help), for example
#   bench/run.sh --runs 10 --markdown results.md
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
missing=()
for package in tcl jimsh lua5.4; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}" || echo "could not install ${missing[*]}: going on without them" >&2
fi
"$root/scripts/build.sh" "$root/build" >/dev/null
exec python3 "$root/bench/bench.py" --mox "$root/build/mox" "$@"
