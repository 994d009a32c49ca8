#!/usr/bin/env bash
# The browser tests: installs Debian's chromium and the pinned npm packages
# (puppeteer-core drives the installed chromium and downloads no browser),
# then runs them against build-web/site/ with build/bbsad as the reference.
# Usage: tests/web/test.sh (after ./web --build-only and the native build)
set -euo pipefail
cd "$(dirname "$0")"

packages=(chromium nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        "${missing[@]}" >&2
fi

npm ci --prefer-offline --no-audit --no-fund >&2
exec node run.mjs --site ../../build-web/site --bbsad ../../build/bbsad
