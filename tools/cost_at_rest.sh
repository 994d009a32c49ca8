#!/usr/bin/env bash
# The cost of a live show at rest: one whole show in a private tmux pane under
# /usr/bin/time, as a share of one core and wake-ups a second.
#   tools/cost_at_rest.sh [RUNS] [bbsad options]     e.g. tools/cost_at_rest.sh 3 --no-sound
# Sound goes to SDL's disk driver (into /dev/null) unless SDL_AUDIODRIVER says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
bbsad=$PWD/build/bbsad
[ -x "$bbsad" ] || { echo "build bbsad first (./run or tools/setup.sh build)" >&2; exit 2; }
work=$(mktemp -d)
socket=bbsad-cost-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
for run in $(seq "$runs"); do
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
        "SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=/dev/null \
         /usr/bin/time -f '%U %S %e %w' -o $work/time $bbsad $*"
    while tmux -L "$socket" has-session 2>/dev/null; do sleep 1; done
    read -r user system wall wakeups <"$work/time"
    awk -v u="$user" -v s="$system" -v e="$wall" -v w="$wakeups" -v r="$run" 'BEGIN {
        printf "run %d: %.2f %% of a core (user %.2f s, system %.2f s in %.1f s), %.0f wake-ups/s\n",
               r, (u + s) / e * 100, u, s, e, w / e }'
done
