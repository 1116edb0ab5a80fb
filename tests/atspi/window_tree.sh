#!/usr/bin/env bash
# Starts Tarvel's window on a virtual X server with its own session bus and accessibility bus,
# and reads the window's accessibility tree with a real AT-SPI client (window_tree.py).
# Usage: window_tree.sh TARVEL_WINDOW   Exit status: 0 passed, 1 failed, 77 a tool is missing.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/x-windows.sh
. "$here/../../scripts/x-windows.sh"

for tool in Xvfb dbus-run-session xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "atspi: SKIPPED: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "atspi: SKIPPED: python3-pyatspi is not installed"; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] ||
    { echo "atspi: SKIPPED: at-spi2-core is not installed"; exit 77; }

work=$(mktemp -d)
xvfb_pid=''
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_x_server "$work" || { echo "atspi: FAILED: no virtual X server"; exit 1; }
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work
# A file to list and convert, large enough for the run to take a moment, and the folder for its
# copy.
mkdir "$work/in" "$work/out"
head -c 200000000 <(yes line) >"$work/in/big.txt"
export ATSPI_WORK=$work

# Inside a session bus of its own, which starts the accessibility bus (at-spi-bus-launcher) and
# its registry when the reader asks for them; everything started there ends with the session.
timeout 60 dbus-run-session -- timeout 50 /usr/bin/python3 "$here/window_tree.py" 20 "$program" \
    2> >(grep -v -e 'fd limit' -e 'Activating service' -e 'Successfully activated' >&2)
