#!/usr/bin/env bash
# Takes a screenshot of Tarvel's window on a virtual X server with a small window manager.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default docs/window.png)
# TARVEL=path picks the program (default: the release build, built when missing).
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

Xvfb "$display" -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display XDG_RUNTIME_DIR=$work
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5
"$tarvel" >"$work/tarvel.log" 2>&1 &
pids+=($!)
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarvel$' | head -n 1)
sleep 1 # let the first paint finish
mkdir -p "$(dirname "$out")"
import -window "$wid" -frame "$out" 2>/dev/null || import -window "$wid" "$out"
echo "screenshot: $out"
xwininfo -id "$wid" | grep -E 'Absolute|Width|Height'
