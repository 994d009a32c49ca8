#!/usr/bin/env bash
# Installs the Debian packages the build needs (where missing), then
# configures and builds into the given directory. Usage: tools/setup.sh DIR [cmake args]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true

packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libsndfile1-dev libsoxr-dev
          libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev tmux
          fonts-pc)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
fi

if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >&2
fi
cmake --build "$dir" >&2
