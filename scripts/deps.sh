#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing; with
# arguments, those packages instead (the packaging and the Windows build name theirs).
#   deps.sh [PACKAGE...]
set -euo pipefail

default=(cmake g++ make python3 libgtest-dev googletest libedit-dev qt6-base-dev libxcb-xinput-dev xvfb xdotool x11-apps xclip
          pkg-config groff-base
          fonts-dejavu-core valgrind clang libclang-rt-14-dev)

if [ $# -gt 0 ]; then packages=("$@"); else packages=("${default[@]}"); fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
