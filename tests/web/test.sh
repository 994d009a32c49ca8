#!/usr/bin/env bash
# The browser tests: installs Debian's chromium and Firefox ESR, PulseAudio
# (Firefox's sound goes to a null sink of the tests' own), and the pinned npm
# packages (puppeteer-core drives the installed browsers and downloads none),
# then runs the page's tests in both browsers against build-web/site/ with
# build/bbsad as the reference, and plays build/bbsad's video files in
# chromium: beside the page's tests where there are four processors or more,
# after them where fewer (the video plays in real time, and the page's tests
# keep the processors busy). Each part's report is shown whole once it is done.
# Usage: tests/web/test.sh (after ./web --build-only and the native build)
set -euo pipefail
cd "$(dirname "$0")"

packages=(chromium firefox-esr pulseaudio nodejs)
command -v npm >/dev/null || packages+=(npm)
../../tools/install_packages.sh "${packages[@]}"

npm ci --prefer-offline --no-audit --no-fund >&2
page_tests=(node run.mjs --site ../../build-web/site --bbsad ../../build/bbsad)
video_tests=(node video.mjs --bbsad ../../build/bbsad)
if [ "$(nproc)" -lt 4 ]; then
    "${page_tests[@]}"
    exec "${video_tests[@]}"
fi
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
"${page_tests[@]}" >"$reports/page" 2>&1 &
page=$!
"${video_tests[@]}" >"$reports/video" 2>&1 &
video=$!
status=0
wait "$page" || status=$?
cat "$reports/page"
wait "$video" || status=$?
cat "$reports/video"
exit "$status"
