#!/usr/bin/env bash
# The window's figures under Xvfb: CPU of a whole windowed show with sound
# (through a private PulseAudio null sink), bbsad's own and the X server's,
# and the time from start to the first frame. Usage:
#   bench/window/window_cpu.sh [BUILD_DIR]     (default: build)
# Needs Xvfb, xdotool, pulseaudio and pactl. Everything it starts runs on a
# display, a socket and a folder of its own, and is stopped at the end.
set -euo pipefail
build=${1:-build}
bbsad=$(realpath "$build/bbsad")
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of its own.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY

# A sound server of its own: one null sink at 48 kHz.
XDG_RUNTIME_DIR=$work HOME=$work pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$work/native" \
    --load="module-null-sink sink_name=bench rate=48000 channels=2" 2>/dev/null &
pids+=("$!")
export PULSE_SERVER=unix:$work/native SDL_AUDIODRIVER=pulseaudio
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
x_before=$(ticks "$xvfb")
start=$(date +%s.%N)
BBSAD_STATS=1 "$bbsad" --window 2>"$work/stats" &
show=$!
# The whole show (68.2 s) and a second of the closing screen, then a key.
sleep 69.5
end=$(date +%s.%N)
show_ticks=$(ticks "$show")
x_after=$(ticks "$xvfb")
# Per thread: the window's loop is the first, the show and the audio follow.
for t in /proc/"$show"/task/*; do
    printf '  thread %s: %.2f s\n' "$(cat "$t/comm")" "$(awk -v hz="$hz" '{print ($14 + $15) / hz}' "$t/stat")"
done | sort -t: -k2 -r -n | head -5
xdotool key space
wait "$show"
cat "$work/stats"
awk -v s="$start" -v e="$end" -v b="$show_ticks" -v xb="$x_before" -v xa="$x_after" -v hz="$hz" '
    BEGIN { printf "over %.1f s: bbsad %.2f %% of a core, Xvfb %.2f %%\n", e - s,
            100 * b / hz / (e - s), 100 * (xa - xb) / hz / (e - s) }'
