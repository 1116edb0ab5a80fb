#!/usr/bin/env bash
# Tests the installed package inside a clean Debian root (see scripts/package.sh, which runs this
# from mmdebstrap once apt has installed the package there): every library the programs load is
# present, the installed tarvel prints its version, converts files both ways and counts line
# breaks, and the desktop entry's command opens the window from /usr/bin on a virtual X server.
# Prints the installed files. Leaves a screenshot of the window in SCREENSHOT.
# Usage: scripts/package-root-test.sh ROOT VERSION SCREENSHOT   (as root)
set -euo pipefail
root=$1 version=$2 screenshot=$3
# shellcheck source=scripts/x-windows.sh
. "$(dirname "$0")/x-windows.sh"

say() { echo "package: $*"; }
fail() {
    echo "package: FAILED: $*" >&2
    exit 1
}
# in_root COMMAND...: runs COMMAND in the root with a bare environment (add VAR=value first).
in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 "$@"
}

xvfb_pid='' openbox_pid='' window_pid='' work=''
cleanup() {
    local status=$?
    for pid in $window_pid $openbox_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    [ -n "$work" ] && rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# --- What was installed, and whether anything is missing.
say "installed files (dpkg -L tarvel):"
in_root dpkg-query -L tarvel | sed 's/^/    /'
[ -z "$(in_root dpkg --audit)" ] || fail "dpkg --audit finds half-installed packages"
in_root apt-get check >/dev/null || fail "apt-get check finds broken dependencies"
plugin=$(in_root sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so' 2>/dev/null) ||
    fail "Qt's X11 platform plugin is not installed"
missing=$(in_root ldd /usr/bin/tarvel /usr/bin/tarvel-window "$plugin" | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries missing in the root: $missing"
say "dependencies complete: the programs and Qt's X11 plugin find every library"

# --- The command line.
said=$(in_root tarvel --version | head -1)
[ "$said" = "tarvel $version" ] || fail "tarvel --version says '$said', not 'tarvel $version'"
say "/usr/bin/tarvel --version: $said"

t=$root/tmp/tarvel-test
mkdir -p "$t/in" "$t/crlf" "$t/lf"
printf 'first\nsecond\r\nthird\rlast' >"$t/in/mixed.txt"
printf 'one\r\ntwo\r\n' >"$t/in/dos.txt"
status=0
in_root tarvel unix2dos -o /tmp/tarvel-test/crlf /tmp/tarvel-test/in/mixed.txt \
    /tmp/tarvel-test/in/dos.txt /tmp/tarvel-test/in/missing.txt >"$t/out.log" 2>"$t/err.log" ||
    status=$?
[ "$status" -eq 1 ] || fail "unix2dos with a missing file exited $status, not 1: $(cat "$t/err.log")"
grep -q '^2 converted, 1 failed$' "$t/out.log" || fail "unix2dos counted: $(cat "$t/out.log")"
grep -q 'missing.txt: cannot open' "$t/err.log" || fail "unix2dos did not name the missing file"
cmp "$t/crlf/mixed.txt" <(printf 'first\r\nsecond\r\nthird\r\nlast') || fail "unix2dos: wrong bytes"
cmp "$t/crlf/dos.txt" "$t/in/dos.txt" || fail "unix2dos changed a CRLF file"
in_root tarvel dos2unix -q -o /tmp/tarvel-test/lf /tmp/tarvel-test/crlf/mixed.txt ||
    fail "dos2unix failed"
cmp "$t/lf/mixed.txt" <(printf 'first\nsecond\nthird\nlast') || fail "dos2unix: wrong bytes"
table=$(in_root tarvel info /tmp/tarvel-test/in/mixed.txt) || fail "tarvel info failed"
grep -qE '^ +1 +1 +1  no +bytes +mixed +- +- +/tmp/tarvel-test/in/mixed.txt$' <<<"$table" ||
    fail "tarvel info counted wrongly: $table"
say "batch mode: unix2dos, dos2unix and info give the expected bytes, counts and exit status"

# --- The window, started as the menu entry starts it, on a virtual X server with a window
# manager on this side of the root (X clients reach the server through its abstract socket).
entries=("$root"/usr/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "not one desktop entry: ${entries[*]}"
entry=${entries[0]}
command=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
    [ -f "$root/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon '$icon'"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon '$icon'"

work=$(mktemp -d)
start_x_server "$work" || fail "no virtual X server"
openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
sleep 0.5

mkdir -p -m 700 "$root/tmp/runtime"
# Not through in_root: $! must be the process that becomes the window. The entry's command line
# is split into words as a launcher would.
# shellcheck disable=SC2086
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR=/tmp/runtime $command >"$work/window.log" 2>&1 &
window_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarvel$' 2>/dev/null | head -n 1 || true)
[ -n "$wid" ] || fail "the window did not appear within 20 s: $(cat "$work/window.log")"
program=$(readlink "/proc/$window_pid/exe")
[ "$program" = "$root/usr/bin/tarvel-window" ] || fail "the window runs $program"
say "'$command' opened the window from /usr/bin/tarvel-window"
class=$(xprop -id "$wid" WM_CLASS)
[[ $class == *"\"$wm_class\""* ]] ||
    fail "the window's $class does not match the desktop entry's StartupWMClass=$wm_class"
xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon (16 x 16)' || fail "the window has no 16 x 16 icon"
sleep 0.5 # let the first paint finish
import -window "$wid" "$screenshot" 2>/dev/null || fail "could not take a screenshot"
say "the window's class is $wm_class as its menu entry says; screenshot: $screenshot"

for _ in $(seq 50); do
    [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$wid" ] && break
    sleep 0.1
done
xdotool key alt+F4
status=''
for _ in $(seq 100); do
    if ! kill -0 "$window_pid" 2>/dev/null; then
        status=0
        wait "$window_pid" || status=$?
        break
    fi
    sleep 0.1
done
window_pid_left=$window_pid
window_pid=''
[ -n "$status" ] || { kill "$window_pid_left"; fail "the window did not close on Alt+F4 within 10 s"; }
[ "$status" -eq 0 ] || fail "the window exited with status $status: $(cat "$work/window.log")"
if [ -s "$work/window.log" ]; then
    say "the window said:"
    sed 's/^/    /' "$work/window.log"
fi
say "the window closed on Alt+F4 with status 0"
