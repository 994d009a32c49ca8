#!/usr/bin/env bash
# The browser tests: installs Debian's chromium and Firefox ESR, PulseAudio
# (Firefox's sound goes to a null sink of the tests' own), and the pinned npm
# packages (puppeteer-core drives the installed browsers and downloads none),
# then runs the page's tests in both browsers against build-web/site/ with
# build/bbsad as the reference, and then plays build/bbsad's video files in
# chromium: after the page's tests, not beside them, since the video plays in
# real time and the page's tests keep the processors busy.
# Usage: tests/web/test.sh (after ./web --build-only and the native build)
set -euo pipefail
cd "$(dirname "$0")"

packages=(chromium firefox-esr pulseaudio nodejs)
command -v npm >/dev/null || packages+=(npm)
../../tools/install_packages.sh "${packages[@]}"

npm ci --prefer-offline --no-audit --no-fund >&2
node run.mjs --site ../../build-web/site --bbsad ../../build/bbsad
exec node video.mjs --bbsad ../../build/bbsad
