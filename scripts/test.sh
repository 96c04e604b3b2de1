#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in two configurations, with
# warnings as errors: the normal build (build/, with the valgrind and allocation-failure
# tests) and one with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/). Builds
# the Release configuration as a user or packager would (warnings stay warnings) and runs
# the language tests there; builds the Debian packages and checks them (build-deb/);
# cross-builds mox.exe for Windows and runs the language tests under Wine
# (build-windows/); then runs each fuzz target for a minute (build-fuzz/). Fails when any
# of it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for config in "build -DMOX_WERROR=ON" "build-asan -DMOX_WERROR=ON -DMOX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"; do
  read -r dir options <<<"$config"
  echo "=== $dir"
  # shellcheck disable=SC2086
  "$root/scripts/build.sh" "$root/$dir" $options
  ctest --test-dir "$root/$dir" --output-on-failure --parallel "$(nproc)" || status=1
done
echo "=== build-release"
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$root/build-release" --output-on-failure --parallel "$(nproc)" \
  -R '^(script|recorded|plain)/' || status=1
echo "=== build-deb"
{ "$root/scripts/package.sh" "$root/build-deb" &&
  "$root/tests/install/check_packages.sh" "$root/build-deb"; } || status=1
echo "=== build-windows"
{ "$root/scripts/build-windows.sh" "$root/build-windows" -DMOX_WERROR=ON &&
  "$root/tests/windows/run_under_wine.sh" "$root/build-windows"; } || status=1
echo "=== build-fuzz"
"$root/scripts/fuzz.sh" "${MOX_FUZZ_SECONDS:-60}" || status=1
exit $status
