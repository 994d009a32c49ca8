#!/bin/sh
# Fails if the link of any of the given targets (in the Ninja build file
# BUILD_NINJA) takes SDL, libsndfile, libpng or libsoxr.
#   no_media_libraries.sh BUILD_NINJA TARGET...
build_ninja=$1
shift
status=0
[ $# -gt 0 ] || { echo "no targets given" >&2; exit 1; }
for target in "$@"; do
    # The target's link step: its build line and the variables below it.
    step=$(awk -v t="$target" '
        $1 == "build" && $0 ~ ("/" t " ") && $0 ~ /CXX_EXECUTABLE_LINKER/ { found = 1 }
        found && /^$/ { exit }
        found { print }' "$build_ninja")
    if [ -z "$step" ]; then
        echo "$target: no link step in $build_ninja" >&2
        status=1
        continue
    fi
    media=$(printf '%s\n' "$step" | grep -oE 'SDL2|sndfile|png16|soxr' | sort -u | tr '\n' ' ')
    if [ -n "$media" ]; then
        echo "$target links $media" >&2
        status=1
    fi
done
exit $status
