#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds an embedder against it from the
# README's host-API example, both ways a host may find the library: find_package(Mox 0.1)
# and pkg-config's mox.pc. The installed tree is moved before the pkg-config build, which
# must find it where it now lies.
# Usage: check_install.sh BUILD-DIR EXAMPLE-SOURCE
set -euo pipefail
build=$1
example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(cd "$work/prefix" && dirname "$(find . -name libmoxinterp.a | head -n 1)")
for file in bin/mox include/mox/mox.h "$libdir/cmake/Mox/MoxConfig.cmake" \
            "$libdir/cmake/Mox/MoxConfigVersion.cmake" "$libdir/pkgconfig/mox.pc" \
            share/man/man1/mox.1; do
  [ -e "$work/prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done

expect_greeting() {
  local output
  output=$("$1")
  [ "$output" = $'Hello, host!\nresult: 42' ] || { echo "$2: unexpected output: $output"; exit 1; }
}

mkdir "$work/embedder"
cp "$example" "$work/embedder/embed.cpp"
cat >"$work/embedder/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(embedder CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Mox 0.1 REQUIRED)
add_executable(embed embed.cpp)
target_link_libraries(embed PRIVATE Mox::moxinterp)
CMAKE
cmake -S "$work/embedder" -B "$work/embedder/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/embedder/build" >/dev/null
expect_greeting "$work/embedder/build/embed" "find_package(Mox 0.1)"
# A later major version must not take this one.
cat >"$work/embedder/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(embedder CXX)
find_package(Mox 1.0 QUIET)
if(Mox_FOUND)
  message(FATAL_ERROR "find_package(Mox 1.0) took version ${Mox_VERSION}")
endif()
CMAKE
cmake -S "$work/embedder" -B "$work/embedder/build1" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null

mv "$work/prefix" "$work/moved"
export PKG_CONFIG_PATH="$work/moved/$libdir/pkgconfig"
[ "$(pkg-config --modversion mox)" = "$("$work/moved/bin/mox" --version | grep -o '[0-9][0-9.]*' | head -n 1)" ] ||
  { echo "mox.pc's version differs from mox --version"; exit 1; }
# shellcheck disable=SC2046 # the flags are words
g++ -std=c++20 "$example" -o "$work/embed-pc" $(pkg-config --cflags --libs mox)
expect_greeting "$work/embed-pc" "pkg-config mox"
echo "installed; embedders built with find_package(Mox 0.1) and with pkg-config (after a move) ran"
