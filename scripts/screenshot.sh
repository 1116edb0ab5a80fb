#!/usr/bin/env bash
# Takes a screenshot of Tarvel's window on a virtual X server with a small window manager.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default docs/window.png)
# TARVEL=path picks the program (default: the release build, built when missing).
# SCALE=factor draws the window at a desktop's scale factor (1.25, 1.5, 2; default 1) on a
# screen as much larger, as a high-resolution screen shows it.
# Every wait is bounded: the picture is taken once the window has been drawn.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/x-windows.sh
. scripts/x-windows.sh
x_script=screenshot
out=${1:-docs/window.png}

scripts/install-deps.sh xvfb xauth x11-utils xdotool openbox imagemagick
tarvel=${TARVEL:-build/release/src/app/tarvel}
if [ ! -x "$tarvel" ]; then
    cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
fi
[ -x "$tarvel" ] || fail "no program at $tarvel"

work=$(mktemp -d)
xvfb_pid='' openbox_pid='' tarvel_pid=''
cleanup() {
    local status=$?
    set +e
    stop_processes $tarvel_pid $openbox_pid $xvfb_pid
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

scale=${SCALE:-1}
screen=$(awk -v s="$scale" 'BEGIN { printf "%dx%d", 1024 * s, 768 * s }')
start_x_server "$work" "$screen" || fail "no virtual X server"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
start_window_manager "$work" || fail "no window manager"
QT_SCALE_FACTOR=$scale "$tarvel" >"$work/tarvel.log" 2>&1 &
tarvel_pid=$!
wid=$(find_window '^Tarvel$' 20)
[ -n "$wid" ] || fail "the window titled \"Tarvel\" did not appear within 20 s: $(tail -n 5 "$work/tarvel.log")"
wait_drawn "$wid" 10 "$work" || fail "the window was not drawn within 10 s"
mkdir -p "$(dirname "$out")"
window_picture "$wid" "$out" -frame || window_picture "$wid" "$out" || fail "could not take $out"
echo "screenshot: $out"
xwininfo -id "$wid" | grep -E 'Absolute|Width|Height'
