#!/usr/bin/env bash
# Checks the Debian packages scripts/package.sh built, without installing them: each .deb
# is unpacked with dpkg-deb -x into a temporary tree of its own. The packaged mox runs a
# script; the packaged MoxPad starts (offscreen) and runs one; each package holds the files
# it should; the README's host-API example builds against the unpacked libmox-dev both
# with pkg-config and with CMake's find_package(Mox 0.1), and runs.
# Usage: check_packages.sh BUILD-DEB-DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: check_packages.sh BUILD-DEB-DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
debs=$(cd "$1" && pwd)
work=$(mktemp -d)
moxpad_pid=
cleanup() {
  if [ -n "$moxpad_pid" ]; then kill "$moxpad_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "check_packages.sh: FAIL: $*" >&2
  exit 1
}

arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)

# Unpacks PACKAGE's .deb into $work/PACKAGE after checking its control fields.
unpack() {
  local package=$1 deb=$debs/${1}_${version}_${arch}.deb
  [ -f "$deb" ] || fail "no $package package: $deb (run scripts/package.sh first)"
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb is not the $package package"
  dpkg-deb -x "$deb" "$work/$package"
  echo "unpacked $(basename "$deb")"
}

# Fails unless each path exists in PACKAGE's tree.
expect_files() {
  local package=$1 path
  shift
  for path in "$@"; do
    [ -e "$work/$package/$path" ] || fail "$package lacks /$path"
  done
}

# Fails unless FILE (in the unpacked trees) has a line matching the extended regex.
expect_line() {
  grep -Eq "$2" "$work/$1" || fail "/${1#*/} has no line matching '$2'"
}

for package in moxpad mox libmox-dev; do unpack "$package"; done

# Control fields that the packaging promises.
field() { dpkg-deb -f "$debs/${1}_${version}_${arch}.deb" "$2"; }
field moxpad Depends | grep -q 'libqt6widgets6' || fail "moxpad does not depend on Qt's widgets library"
field moxpad Recommends | grep -qw 'mox' || fail "moxpad does not recommend mox"
field mox Depends | grep -q 'libedit2' || fail "mox does not depend on libedit2"
[ "$(field libmox-dev Multi-Arch)" = same ] || fail "libmox-dev is not Multi-Arch: same"

# The files of each package.
expect_files moxpad usr/bin/moxpad usr/share/applications/moxpad.desktop \
  usr/share/icons/hicolor/scalable/apps/moxpad.svg usr/share/mime/packages/moxpad.xml \
  usr/share/man/man1/moxpad.1.gz usr/share/doc/moxpad/copyright
expect_line moxpad/usr/share/applications/moxpad.desktop '^MimeType=(.*;)?text/x-mox;'
expect_line moxpad/usr/share/applications/moxpad.desktop '^Exec=moxpad( |$)'
expect_line moxpad/usr/share/mime/packages/moxpad.xml '<mime-type[^>]*type="text/x-mox"'
expect_line moxpad/usr/share/mime/packages/moxpad.xml '<glob[^>]*pattern="\*\.mox"'
expect_files mox usr/bin/mox usr/share/man/man1/mox.1.gz usr/share/doc/mox/copyright
libdir=usr/lib/$multiarch
expect_files libmox-dev usr/include/mox/mox.h "$libdir/libmoxinterp.a" \
  "$libdir/pkgconfig/mox.pc" "$libdir/cmake/Mox/MoxConfig.cmake" \
  "$libdir/cmake/Mox/MoxConfigVersion.cmake" "$libdir/cmake/Mox/MoxTargets.cmake" \
  usr/share/doc/libmox-dev/copyright
for page in moxpad/usr/share/man/man1/moxpad.1.gz mox/usr/share/man/man1/mox.1.gz; do
  name=$(basename "$page" .1.gz)
  gzip -dc "$work/$page" | grep -Eiq "^\.TH \"?$name\"? \"?1\"?" ||
    fail "/${page#*/} is not the section 1 page of $name"
done
for program in moxpad/usr/bin/moxpad mox/usr/bin/mox; do
  [ -x "$work/$program" ] || fail "/${program#*/} is not executable"
  if missing=$(ldd "$work/$program" | grep 'not found'); then
    fail "/${program#*/} needs libraries that are not here: $missing"
  fi
done
echo "each package holds its files"

# The packaged mox.
mox=$work/mox/usr/bin/mox
output=$("$mox" -e 'print [expr 6 * 7]') || fail "mox -e failed"
[ "$output" = 42 ] || fail "mox -e 'print [expr 6 * 7]' printed '$output', not 42"
output=$("$mox" --version) || fail "mox --version failed"
[ "$output" = "mox $version" ] || fail "mox --version printed '$output', not 'mox $version'"
echo "the packaged mox runs: 42, $output"

# The packaged MoxPad, offscreen: it runs a script given after /run, which writes a file.
mkdir "$work/moxpad-run"
printf 'store answer.txt [expr 6 * 7]\n' >"$work/moxpad-run/answer.mox"
(cd "$work/moxpad-run" && exec env QT_QPA_PLATFORM=offscreen "$work/moxpad/usr/bin/moxpad" \
  /run answer.mox >"$work/moxpad.log" 2>&1) &
moxpad_pid=$!
for _ in $(seq 100); do
  [ -s "$work/moxpad-run/answer.txt" ] && break
  kill -0 "$moxpad_pid" 2>/dev/null || break
  sleep 0.1
done
[ "$(cat "$work/moxpad-run/answer.txt" 2>/dev/null)" = 42 ] ||
  fail "the packaged moxpad did not run its script: $(cat "$work/moxpad.log")"
kill "$moxpad_pid" 2>/dev/null
wait "$moxpad_pid" 2>/dev/null || true
moxpad_pid=
echo "the packaged moxpad starts and runs a script"

# The README's host-API example, built against the unpacked libmox-dev.
mkdir "$work/host"
sed -n '/<!-- host-example -->/,/<!-- \/host-example -->/p' "$root/README.md" |
  sed -e '/^<!--/d' -e '/^```/d' >"$work/host/host.cpp"
grep -q 'MoxRuntime::Create' "$work/host/host.cpp" ||
  fail "no host-API example between <!-- host-example --> markers in README.md"
expected=$'Hello, host!\nresult: 42'

export PKG_CONFIG_PATH=$work/libmox-dev/$libdir/pkgconfig
pcdir=$(pkg-config --variable=pcfiledir mox) || fail "pkg-config finds no mox"
[ "$pcdir" = "$PKG_CONFIG_PATH" ] || fail "pkg-config found mox.pc in $pcdir, not in the package"
flags=$(pkg-config --cflags --libs mox)
# The .pc is relocatable: its paths are relative to its own place, so resolve them.
include=$(readlink -f "$work/libmox-dev/usr/include")
found=
for flag in $(pkg-config --cflags-only-I mox); do
  case $(readlink -f "${flag#-I}") in "$include" | "$include"/*) found=yes ;; esac
done
[ -n "$found" ] || fail "pkg-config's include flags for mox do not point into the package: $flags"
# shellcheck disable=SC2086
c++ -std=c++20 -o "$work/host/host-pc" "$work/host/host.cpp" $flags ||
  fail "the host example does not build with pkg-config's flags: $flags"
output=$("$work/host/host-pc") || fail "the host built with pkg-config failed"
[ "$output" = "$expected" ] || fail "the host built with pkg-config printed '$output'"
echo "a host built with pkg-config --cflags --libs mox runs"

mkdir "$work/host/cmake"
cat >"$work/host/cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(host CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Mox 99 QUIET)
if(Mox_FOUND)
  message(FATAL_ERROR "find_package(Mox 99) accepted version ${Mox_VERSION}")
endif()
find_package(Mox 0.1 REQUIRED)
if(NOT Mox_DIR MATCHES "^${PACKAGE_ROOT}/")
  message(FATAL_ERROR "Mox found in ${Mox_DIR}, not in the package")
endif()
add_executable(host ../host.cpp)
target_link_libraries(host PRIVATE Mox::moxinterp)
CMAKE
cmake -S "$work/host/cmake" -B "$work/host/cmake/build" \
  -DCMAKE_PREFIX_PATH="$work/libmox-dev/usr" -DPACKAGE_ROOT="$work/libmox-dev" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 ||
  fail "find_package(Mox 0.1) against the package: $(cat "$work/cmake.log")"
cmake --build "$work/host/cmake/build" >"$work/build.log" 2>&1 ||
  fail "the host example does not build with find_package(Mox): $(cat "$work/build.log")"
output=$("$work/host/cmake/build/host") || fail "the host built with CMake failed"
[ "$output" = "$expected" ] || fail "the host built with CMake printed '$output'"
echo "a host built with find_package(Mox 0.1) runs"
echo "check_packages.sh: all checks passed"
