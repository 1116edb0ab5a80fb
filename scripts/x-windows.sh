# Waits on the windows of a virtual X server, for the scripts that drive a window from outside
# with xdotool. Every wait is bounded. Sourced, not run.

# find_window REGEX SECONDS: prints the first visible window whose title matches REGEX.
find_window() {
    timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true
}
# other_window REGEX EXCLUDED: prints a visible window matching REGEX that is not EXCLUDED.
other_window() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$2" | head -n 1 || true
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
