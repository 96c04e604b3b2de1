#!/usr/bin/env bash
# Cross-builds the interpreter library and mox.exe for 64-bit Windows with MinGW-w64, into
# DIR (default build-windows), installing the compiler and Wine (to run it here) when they
# are missing. MoxPad stays a Linux build. Extra arguments go to CMake.
#   build-windows.sh [DIR [CMAKE OPTION...]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-windows}
shift || true

"$root/scripts/deps.sh" g++-mingw-w64-x86-64 wine64 cmake make

cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DMOX_IDE=OFF -DMOX_TESTS=OFF "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target mox
