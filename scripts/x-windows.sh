# shellcheck shell=bash
# Starts a virtual X server with a window manager and waits on its windows, for the scripts that
# drive a window from outside with xdotool or take its picture. Every wait is bounded. Sourced,
# not run.

# say and fail speak for the script named in x_script; fail ends the script.
say() { echo "${x_script:-x-windows}: $*"; }
fail() {
    echo "${x_script:-x-windows}: FAILED: $*" >&2
    exit 1
}

# start_x_server FOLDER [SIZE]: starts Xvfb (SIZE, default 1024x768, at 96 DPI, no TCP) on a
# display number it picks itself, its log in FOLDER/xvfb.log; sets xvfb_pid and exports DISPLAY
# once the server answers. Fails with a line on standard error after 15 s at most.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 "${2:-1024x768}x24" -dpi 96 -nolisten tcp 3>"$1/display" \
        >"$1/xvfb.log" 2>&1 &
    # shellcheck disable=SC2034 # for the caller's cleanup
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    if [ ! -s "$1/display" ]; then
        echo "Xvfb did not start: $(tail -n 3 "$1/xvfb.log")" >&2
        return 1
    fi
    DISPLAY=:$(head -n 1 "$1/display")
    export DISPLAY
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "the X server on $DISPLAY does not answer" >&2
    return 1
}

# start_window_manager FOLDER: starts openbox on DISPLAY, its log in FOLDER/openbox.log; sets
# openbox_pid and waits up to 5 s until it has taken over the screen.
start_window_manager() {
    openbox >"$1/openbox.log" 2>&1 &
    # shellcheck disable=SC2034 # for the caller's cleanup
    openbox_pid=$!
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "openbox did not start: $(tail -n 3 "$1/openbox.log")" >&2
    return 1
}

# stop_processes PID...: asks each process to end, gives each 3 s, then kills what is left.
# Never fails, for a cleanup that must run to its end whatever has ended already.
stop_processes() {
    local pid
    for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
    for pid in "$@"; do
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
    done
    return 0
}

# find_window REGEX SECONDS: prints the first visible window whose title matches REGEX.
find_window() {
    timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true
}
# other_window REGEX EXCLUDED: prints a visible window matching REGEX that is not EXCLUDED.
other_window() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$2" | head -n 1 || true
}
# wait_other_window REGEX EXCLUDED SECONDS: waits for such a window (a message box over the main
# window) and prints it; prints nothing when none came.
wait_other_window() {
    local found=''
    for _ in $(seq $(($3 * 10))); do
        found=$(other_window "$1" "$2")
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}
# visible_windows: the visible windows' ids, sorted.
visible_windows() {
    xdotool search --onlyvisible --name '' 2>/dev/null | sort || true
}
# new_window BEFORE SECONDS: waits for a visible window that is not in the list BEFORE (from
# visible_windows), such as a popup menu, and prints it; prints nothing when none came.
new_window() {
    local found=''
    for _ in $(seq $(($2 * 10))); do
        found=$(comm -13 <(echo "$1") <(visible_windows) | head -n 1)
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}
# wait_gone WINDOW SECONDS: waits until WINDOW is no longer visible.
wait_gone() {
    local tries=$(($2 * 10))
    for _ in $(seq "$tries"); do
        xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.1
    done
    return 1
}
# wait_active WINDOW: waits until WINDOW has the keyboard focus, asking the window manager once.
wait_active() {
    local i
    for i in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ] && return 0
        if [ "$i" -eq 10 ]; then timeout 3 xdotool windowactivate "$1" 2>/dev/null || true; fi
        sleep 0.1
    done
    return 1
}
# window_place WINDOW: prints the client area's place on the screen and its size, "X Y W H".
window_place() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# window_picture WINDOW FILE [OPTION...]: saves WINDOW as drawn (root: the whole screen).
# ImageMagick's own import, not a stand-in earlier on the PATH; looked up at the first picture,
# as the scripts that source this file install ImageMagick after they source it.
magick_import=''
window_picture() {
    local window=$1 file=$2
    shift 2
    [ -n "$magick_import" ] || magick_import=$(command -v /usr/bin/import || command -v import) ||
        return 1
    timeout 20 "$magick_import" -window "$window" "$@" "$file" 2>/dev/null
}
# wait_drawn WINDOW SECONDS FOLDER: waits until WINDOW has been drawn: two pictures of it in a
# row (kept in FOLDER) are alike and hold more than one colour, where a window not yet painted
# is one flat colour.
wait_drawn() {
    local deadline=$((SECONDS + $2)) last='' now colours
    while [ "$SECONDS" -le "$deadline" ]; do
        if window_picture "$1" "$3/drawn.ppm"; then
            now=$(md5sum <"$3/drawn.ppm")
            colours=$(identify -format '%k' "$3/drawn.ppm" 2>/dev/null || echo 0)
            [ "$now" = "$last" ] && [ "$colours" -gt 1 ] && return 0
            last=$now
        fi
        sleep 0.1
    done
    return 1
}
# shot NAME [WINDOW]: saves a picture of WINDOW (default: the whole screen) as the next numbered
# screenshot in the folder $shots.
shot_number=0
shot() {
    shot_number=$((shot_number + 1))
    local file
    # shellcheck disable=SC2154 # the caller's folder
    file=$shots/$(printf '%02d' "$shot_number")-$1.png
    window_picture "${2:-root}" "$file" || fail "could not take screenshot $file"
    say "screenshot $file"
}
# wait_for_line FILE LINE SECONDS: waits until FILE holds LINE (what a helper program says).
wait_for_line() {
    for _ in $(seq $(($3 * 10))); do
        grep -qx "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
