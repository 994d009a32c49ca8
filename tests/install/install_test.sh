#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: both
# programs, a manual page for each that man renders without a warning and that
# names every option of --help, and bash completion that offers those options
# and the right files for their values.
# Usage: install_test.sh CMAKE BUILD_DIR VERSION
set -uo pipefail
cmake=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install"; exit 1; }

man_dir=$prefix/share/man/man1
completions=$prefix/share/bash-completion/completions
for program in bbsad opl2-render; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
    [ -f "$man_dir/$program.1" ] || fail "share/man/man1/$program.1 is missing"
    [ -f "$completions/$program" ] || fail "bash completion for $program is missing"
done
# The font's attribution, which --version and bbsad.1 point to, comes along.
grep -q "CC BY-SA\|Attribution-ShareAlike" "$prefix/share/doc/bbsad/NOTICE" 2>/dev/null ||
    fail "share/doc/bbsad/NOTICE with the font's licence is missing"
[ $failures -eq 0 ] || exit 1

# One version: the program, the manual pages and the project agree.
got=$("$prefix/bin/bbsad" --version | head -n 1)
[ "$got" = "bbsad $version" ] || fail "bbsad --version says '$got', the project is $version"
for page in bbsad opl2-render; do
    grep -q "^\.TH .*\"bbsad $version\"" "$man_dir/$page.1" ||
        fail "$page.1 does not carry version $version"
done

# The manual pages render without a warning.
if command -v man >/dev/null; then
    for page in bbsad opl2-render; do
        MANWIDTH=80 man --warnings -l "$man_dir/$page.1" >"$work/$page.txt" 2>"$work/$page.err"
        [ -s "$work/$page.err" ] && fail "man warns on $page.1: $(cat "$work/$page.err")"
        grep -q "^NAME" "$work/$page.txt" || fail "man renders no NAME section for $page.1"
    done
else
    echo "man is not installed: the manual pages' rendering is not checked"
fi

# Runs the completion function registered for "$1" on the words given (the
# last is the one being completed) in a clean bash; prints COMPREPLY sorted.
complete_words() {
    (cd "$work/files" && bash --norc --noprofile -c '
        file=$1; shift
        source "$file" || exit 1
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        function=$(complete -p "$1" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        [ -n "$function" ] || exit 1
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completions/$1" "$@")
}
mkdir -p "$work/files/sub" "$work/files/full"
touch "$work/files/full/x"
touch "$work/files/a.cast" "$work/files/b.wav" "$work/files/c.flac" "$work/files/d.raw" \
    "$work/files/e.txt" "$work/files/f.bin" "$work/files/g.mp4" "$work/files/h.GIF"

# Every option that --help names is in the manual page and is completed.
help_options=$("$prefix/bin/bbsad" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
completed=$(complete_words bbsad --)
for option in $help_options; do
    grep -qF -- "${option//-/\\-}" "$man_dir/bbsad.1" || fail "bbsad.1 does not describe $option"
    grep -qx -- "$option" <<<"$completed" || fail "completion does not offer $option"
done

# check WORDS EXPECTED [CURRENT]: completing the last of WORDS, or CURRENT (which
# may be empty) after them, offers EXPECTED (sorted, space-separated).
check() {
    local -a words
    read -ra words <<<"$1"
    [ $# -ge 3 ] && words+=("$3")
    local got
    got=$(complete_words "${words[@]}" | paste -sd' ')
    [ "$got" = "$2" ] || fail "completing '${words[*]}': got '$got', expected '$2'"
}
check "bbsad --re" "--record --render-audio --render-video"
check "bbsad --no" "--no-sound"
check "bbsad --record" "a.cast full sub" ""
check "bbsad --render-audio" "b.wav c.flac full sub" ""
check "bbsad --opl-log" "a.cast b.wav c.flac d.raw e.txt f.bin full g.mp4 h.GIF sub" ""
check "bbsad --render-video" "full g.mp4 sub" ""
check "bbsad --advert" "f.bin full sub" ""
check "bbsad --check-advert" "f.bin full sub" ""
check "bbsad --export-block" "f.bin full sub" ""
# An empty folder as it is; one with files only as the way into it.
check "bbsad --new-advert" "full/ sub" ""
check "bbsad --new-advert" "" "full/"
check "bbsad --audio-format" "flac wav" ""
check "bbsad --rate" "native" "n"
check "bbsad --seconds" "" ""
check "bbsad --no-sound" "--no-sound" "--no-s"
check "opl2-render" "e.txt" "e"
check "opl2-render e.txt" "d.raw full sub" ""

[ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "install tree, manual pages and completion: all good"
