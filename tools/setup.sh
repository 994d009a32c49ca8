#!/usr/bin/env bash
# Installs the Debian packages a build needs (where missing), then configures
# and builds into the given directory.
#
#   tools/setup.sh DIR [cmake args]            the project's own build: the program,
#                                              the tests and benchmarks, warnings as errors
#   tools/setup.sh --program DIR [cmake args]  only what the program needs (./run):
#                                              its packages and its targets, quietly
set -euo pipefail
cd "$(dirname "$0")/.."
program_only=0
if [ "${1:-}" = --program ]; then
    program_only=1
    shift
fi
dir=${1:-build}
shift || true

program_packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libx11-dev libsndfile1-dev
                  libsoxr-dev libcli11-dev fonts-pc libfreetype-dev libpng-dev libavformat-dev libavcodec-dev
                  libavutil-dev libswscale-dev libswresample-dev libncurses-dev)
# ffmpeg: its ffprobe checks the video files in the tests (the ffmpeg program is never run).
# inetutils-telnetd, inetutils-telnet, x11-utils (luit): the door through a real telnet server
# and client (inetutils-inetd comes along, with its telnet service left off).
# ncurses-bin: tic compiles the terminfo entries of the terminal tests.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev ncurses-bin tmux man-db clang-format
               xvfb x11-apps xdotool libx11-dev imagemagick kitty xterm pulseaudio
               pulseaudio-utils ansilove ffmpeg inetutils-telnetd inetutils-telnet x11-utils)
packages=("${program_packages[@]}")
[ $program_only -eq 1 ] || packages+=("${test_packages[@]}")

tools/install_packages.sh "${packages[@]}"

# The cached value of a CMake option in $dir, or nothing.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$dir/CMakeCache.txt" 2>/dev/null; }

if [ $program_only -eq 1 ]; then
    # A directory set up before (by ./test, say) is used as it is.
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    if [ ! -f "$dir/build.ninja" ]; then
        echo "building bbsad in $dir/ (the first build takes a minute or two)" >&2
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
            "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    fi
    # Quiet on success; a failed build shows all that it said.
    cmake --build "$dir" --target bbsad >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    exit 0
fi

# The project's own build: tests on, warnings as errors.
if [ ! -f "$dir/build.ninja" ] || [ "$(cached BUILD_TESTING)" != ON ] ||
    [ "$(cached BBSAD_WERROR)" != ON ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
        -DBBSAD_WERROR=ON "$@" >&2
fi
cmake --build "$dir" >&2
