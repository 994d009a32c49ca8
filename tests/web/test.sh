#!/usr/bin/env bash
# The browser tests: installs Debian's chromium and the pinned npm packages
# (puppeteer-core drives the installed chromium and downloads no browser),
# then runs them against build-web/site/ with build/bbsad as the reference,
# and plays build/bbsad's video files in chromium.
# Usage: tests/web/test.sh (after ./web --build-only and the native build)
set -euo pipefail
cd "$(dirname "$0")"

packages=(chromium nodejs)
command -v npm >/dev/null || packages+=(npm)
../../tools/install_packages.sh "${packages[@]}"

npm ci --prefer-offline --no-audit --no-fund >&2
node run.mjs --site ../../build-web/site --bbsad ../../build/bbsad
exec node video.mjs --bbsad ../../build/bbsad
