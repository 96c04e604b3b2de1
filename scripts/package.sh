#!/usr/bin/env bash
# Builds the Debian packages moxpad, mox and libmox-dev from the working tree with
# dpkg-buildpackage, then checks them with lintian: fails when lintian reports an error,
# prints its warnings. Installs what it needs when missing (through sudo when not root).
# The tree copied into build-deb/src is every file git tracks plus the new files it does
# not ignore, as they are now, so work not yet committed is packaged too; the .deb,
# .buildinfo and .changes files land in build-deb/.
# Usage: package.sh [OUTPUT-DIR]   (default: build-deb in the repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-deb}
start=$SECONDS

# The packaging tools, and the build dependencies named in debian/control (first of each
# alternative, versions dropped; debhelper-compat is debhelper's).
mapfile -t build_depends < <(awk '
  /^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
  on && /^[ \t]/ { print; next }
  { on = 0 }' "$root/debian/control" |
  tr ',' '\n' | sed -e 's/|.*//' -e 's/[[(<].*//' -e 's/[[:space:]]//g' | grep -v '^$' |
  grep -v '^debhelper-compat$')
"$root/scripts/deps.sh" debhelper dpkg-dev fakeroot lintian build-essential "${build_depends[@]}"

# A fresh copy of the source tree, without any build directory.
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/src"
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.buildinfo "$out"/*.changes
mkdir "$out/src"
inside=${out#"$root"/}
git -C "$root" ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    case "$file" in build/* | build-*/* | "$inside"/*) continue ;; esac
    # A tracked file deleted in the working tree is left out, as a build from it would.
    if [ -e "$root/$file" ] || [ -L "$root/$file" ]; then printf '%s\0' "$file"; fi
  done |
  tar -C "$root" --null --no-recursion -T - -cf - | tar -C "$out/src" -xf -
chmod +x "$out/src/debian/rules"

echo "=== dpkg-buildpackage in $out/src"
# Every core, unless the caller chose a number.
case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" ;;
esac
export DEB_BUILD_OPTIONS
(cd "$out/src" && dpkg-buildpackage -us -uc -b)

changes=("$out"/moxpad_*.changes)
[ -e "${changes[0]}" ] || { echo "package.sh: dpkg-buildpackage made no .changes file"; exit 1; }
echo "=== lintian ${changes[0]##*/}"
status=0
report=$(lintian --fail-on error --display-info "${changes[0]}" 2>&1) || status=$?
[ -n "$report" ] && printf '%s\n' "$report"
if [ $status -ne 0 ] || grep -q '^E: ' <<<"$report"; then
  echo "package.sh: lintian reports errors (exit status $status)"
  exit 1
fi
warnings=$(grep -c '^W: ' <<<"$report" || true)
echo "lintian: no errors, $warnings warning(s)"
echo "=== packages in $out ($((SECONDS - start)) s)"
ls -1 "$out"/*.deb
