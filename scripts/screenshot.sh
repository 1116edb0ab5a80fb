#!/usr/bin/env bash
# Takes a screenshot of Tarvel's window on a virtual X server with a small window manager.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default docs/window.png)
# TARVEL=path picks the program (default: the release build, built when missing).
# SCALE=factor draws the window at a desktop's scale factor (1.25, 1.5, 2; default 1) on a
# screen as much larger, as a high-resolution screen shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window.png}

scripts/install-deps.sh xvfb xauth x11-utils xdotool openbox imagemagick
tarvel=${TARVEL:-build/release/src/app/tarvel}
if [ ! -x "$tarvel" ]; then
    cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
fi

display=:$((90 + RANDOM % 100))
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

scale=${SCALE:-1}
screen=$(awk -v s="$scale" 'BEGIN { printf "%dx%d", 1024 * s, 768 * s }')
Xvfb "$display" -screen 0 "${screen}x24" -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display XDG_RUNTIME_DIR=$work
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5
QT_SCALE_FACTOR=$scale "$tarvel" >"$work/tarvel.log" 2>&1 &
pids+=($!)
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarvel$' | head -n 1)
sleep 1 # let the first paint finish
mkdir -p "$(dirname "$out")"
import -window "$wid" -frame "$out" 2>/dev/null || import -window "$wid" "$out"
echo "screenshot: $out"
xwininfo -id "$wid" | grep -E 'Absolute|Width|Height'
