#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds an embedder against it with
# find_package(Mox), from the README's host-API example.
# Usage: check_install.sh BUILD-DIR EXAMPLE-SOURCE
set -euo pipefail
build=$1
example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/mox include/mox/mox.h lib/cmake/Mox/MoxConfig.cmake; do
  [ -e "$work/prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done
mkdir "$work/embedder"
cp "$example" "$work/embedder/embed.cpp"
cat >"$work/embedder/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(embedder CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Mox REQUIRED)
add_executable(embed embed.cpp)
target_link_libraries(embed PRIVATE Mox::moxinterp)
CMAKE
cmake -S "$work/embedder" -B "$work/embedder/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/embedder/build" >/dev/null
output=$("$work/embedder/build/embed")
[ "$output" = $'Hello, host!\nresult: 42' ] || { echo "unexpected output: $output"; exit 1; }
echo "installed, and an embedder built with find_package(Mox) ran"
