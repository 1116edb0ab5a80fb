#!/usr/bin/env bash
# Drives tarvel-window.exe under Wine on a virtual X server with a small window manager, as a
# person would: picks two LF files in the real open-files dialog, picks the output folder in the
# real folder browser, presses "Start" (a third file chosen is gone by then), checks that the
# "Done!" message lists it and fits on the screen, closes it, checks the CRLF copies byte for
# byte, clears the list from its popup menu, checks that "Start" on an empty list does nothing,
# drags a folder tree from another program onto the list and checks its copies, then starts a
# run over a large file and closes the window during it. Each step is judged by what the
# program did: the files and their bytes, the windows and their titles, and what the
# window reports of its controls (TARVEL_WINDOW_REPORT), never by Wine's exit status.
# Usage: scripts/windows-e2e.sh [ARCH]   (x86_64 or i686; without one, both in turn)
# TARVEL_WINDOWS_BUILD=folder holds the builds (default build/windows, as scripts/windows.sh
# makes them); TARVEL_WINDOW=path picks the program instead (default FOLDER/ARCH/bin/...).
# E2E_SHOTS=folder picks where the screenshots go (default build/windows/screenshots/ARCH);
# E2E_DOC_SHOT=1 also writes the window's screenshot to docs/window-wine.png.
# Every wait is bounded; the first failing step ends the script with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/x-windows.sh
. scripts/x-windows.sh
x_script=windows-e2e
root=$(pwd)

if [ $# -eq 0 ]; then
    for arch in x86_64 i686; do
        bash "$0" "$arch" || exit 1
    done
    exit 0
fi
arch=$1
x_script="windows-e2e $arch"
case $arch in
x86_64) winearch=win64 ;;
i686) winearch=win32 ;;
*) fail "unknown architecture $arch (x86_64 or i686)" ;;
esac
builds=${TARVEL_WINDOWS_BUILD:-build/windows}
[ -d "$builds" ] && builds=$(cd "$builds" && pwd)
exe=${TARVEL_WINDOW:-$builds/$arch/bin/tarvel-window.exe}
[ -f "$exe" ] || fail "no program at $exe (build it with scripts/windows.sh)"
case $exe in /*) ;; *) exe=$root/$exe ;; esac
scripts/install-deps.sh xvfb xauth x11-utils xdotool openbox imagemagick
for tool in wine wineserver winepath Xvfb xdotool xwininfo xdpyinfo openbox import; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/windows.sh installs Wine)"
done

shots=${E2E_SHOTS:-build/windows/screenshots/$arch}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
rm -f "$shots"/[0-9][0-9]-*.png

work=$(mktemp -d)
report=$work/report.txt
xvfb_pid='' openbox_pid='' wine_pid='' drag_pid=''
finished=0
started=$(date +%s)

export WINEPREFIX=$work/prefix WINEARCH=$winearch WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Runs to its end whatever has ended or failed already: Wine's server, the X server and the
# prefix are never left behind.
cleanup() {
    local status=$?
    set +e
    if [ "$finished" -ne 1 ] && [ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ]; then
        window_picture root "$shots/99-failure-screen.png"
        echo "$x_script: screen at failure: $shots/99-failure-screen.png" >&2
        [ -s "$report" ] && { echo "$x_script: the window's report:" >&2; tail -n 15 "$report" >&2; }
    fi
    # shellcheck disable=SC2086 # the empty ones are left out
    stop_processes $wine_pid $drag_pid
    timeout 10 wineserver -k 2>/dev/null
    # shellcheck disable=SC2086
    stop_processes $openbox_pid $xvfb_pid
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The virtual screen at 96 DPI and the window manager.
start_x_server "$work" || fail "no virtual X server"
start_window_manager "$work" || fail "no window manager"
say "X server $DISPLAY with openbox is up"

# --- The Wine prefix, with the Tahoma that Debian's Wine does not find by itself. Made once
# the X server is up: the prefix's desktop process takes the display it was started with.
timeout 120 wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot could not make a prefix"
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
cp /usr/share/wine/fonts/tahoma*.ttf "$fonts/" 2>/dev/null || say "no Tahoma in fonts-wine; another face stands in"
say "Wine prefix ($winearch) ready after $(($(date +%s) - started)) s"

# --- The work folder on drive C: two small LF files and their CRLF copies, a third file that
# goes before the run, an empty output.
base=$WINEPREFIX/drive_c/tarvel-e2e
in_dir=$base/input
out_dir=$base/output
expected=$work/expected
mkdir -p "$in_dir" "$out_dir" "$expected"
printf 'first line\nsecond line\n\nlast line without break' >"$in_dir/alpha.txt"
printf 'one\ntwo\nthree\n' >"$in_dir/beta.txt"
printf 'gone before the run\n' >"$in_dir/gamma.txt"
printf 'first line\r\nsecond line\r\n\r\nlast line without break' >"$expected/alpha.txt"
printf 'one\r\ntwo\r\nthree\r\n' >"$expected/beta.txt"
win_out='C:\tarvel-e2e\output'

# --- Helpers.
# reported NAME: the last text the window reported for control NAME.
reported() {
    grep "^text $1 " "$report" 2>/dev/null | tail -n 1 | cut -d' ' -f3- || true
}
# wait_reported NAME TEXT SECONDS: waits until control NAME reads TEXT.
wait_reported() {
    for _ in $(seq $(($3 * 10))); do
        [ "$(reported "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
# press NAME [BUTTON]: clicks the middle of control NAME, at the place the window reported.
press() {
    local x y w h cx cy
    read -r x y w h < <(grep "^control $1 " "$report" | tail -n 1 | cut -d' ' -f3-)
    read -r cx cy < <(grep '^client ' "$report" | tail -n 1 | cut -d' ' -f2,3)
    [ -n "$x" ] && [ -n "$cx" ] || fail "the window did not report where $1 is"
    xdotool mousemove $((cx + x + w / 2)) $((cy + y + h / 2)) click "${2:-1}"
}
files_state() {
    (cd "$out_dir" && find . -type f -printf '%p %s %T@\n' | sort)
}
# start_program FOLDER: starts the window with FOLDER as its current directory.
start_program() {
    : >"$report"
    (cd "$1" && TARVEL_WINDOW_REPORT=$(timeout 30 winepath -w "$report" 2>/dev/null) exec wine "$exe") \
        >"$work/wine.log" 2>&1 &
    wine_pid=$!
    wid=$(find_window '^Tarvel$' 30)
    [ -n "$wid" ] || fail "the window titled \"Tarvel\" did not appear within 30 s"
    for _ in $(seq 50); do grep -q '^client ' "$report" && break; sleep 0.1; done
    grep -q '^client ' "$report" || fail "the window did not report its place"
    wait_active "$wid" || fail "the main window did not get the focus"
}
# wait_ended SECONDS: waits until the program has ended.
wait_ended() {
    for _ in $(seq $(($1 * 10))); do
        kill -0 "$wine_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# --- 0. The window's own tests that need a display (drops, clicks, closing during a run), judged
# by their report: every one must have run and passed.
window_tests=$builds/$arch/tests/win32/win32_test.exe
if [ -f "$window_tests" ]; then
    (cd "$work" && timeout 120 wine "$window_tests" --gtest_filter='MainWindowTest.*' \
        --gtest_output="xml:window-tests.xml") >"$work/window-tests.log" 2>&1 || true
    summary=$(grep -o -m1 '<testsuites tests="[0-9]*" failures="[0-9]*"' "$work/window-tests.xml" 2>/dev/null || true)
    ran=$(sed -n 's/.*tests="\([0-9]*\)".*/\1/p' <<<"$summary")
    failures=$(sed -n 's/.*failures="\([0-9]*\)".*/\1/p' <<<"$summary")
    if [ -z "$ran" ] || [ "$ran" -eq 0 ] || [ "$failures" -ne 0 ] ||
        grep -q 'result="skipped"' "$work/window-tests.xml"; then
        tail -n 30 "$work/window-tests.log" >&2
        fail "the window's tests did not all run and pass (${summary:-no report})"
    fi
    say "the window's $ran tests with a display passed"
elif [ -z "${TARVEL_WINDOW:-}" ]; then
    fail "no $window_tests"
fi

# --- 1. The window, its size at 96 DPI and its controls where the twips table puts them.
start_program "$in_dir"
read -r width height < <(grep '^client ' "$report" | tail -n 1 | cut -d' ' -f4,5)
[ "$width $height" = "547 235" ] || fail "the client area is ${width}x$height, not 547x235"
expected_controls='Frame1 6 9 169 220
List1 15 27 151 170
Check1 15 201 151 19
Frame2 180 9 361 46
Text1 189 27 301 19
Check2 495 27 34 19
Frame3 180 55 361 174
Option1 189 67 154 16
Option2 372 67 154 16
Label3 189 85 343 85
Label2 195 88 331 79
Check3 465 175 67 22
Label4 189 184 136 16
Label5 312 184 142 16
Label1 189 202 343 19'
controls=$(grep '^control ' "$report" | cut -d' ' -f2-)
[ "$controls" = "$expected_controls" ] || fail "the controls are not where the table puts them:
$controls"
[ "$(reported Frame1)" = 'Input Files  [0]' ] || fail "Frame1 reads \"$(reported Frame1)\""
[ "$(reported Label1)" = ' Status:  Ready...' ] || fail "Label1 reads \"$(reported Label1)\""
say "window $wid is up: 547 x 235 with every control in its place"
wait_drawn "$wid" 10 "$work" || fail "the window was not drawn within 10 s"
shot start "$wid"
window_picture "$wid" "$shots/window-wine.png" -frame ||
    cp "$shots/01-start.png" "$shots/window-wine.png"
if [ "${E2E_DOC_SHOT:-0}" = 1 ]; then
    cp "$shots/window-wine.png" docs/window-wine.png
    say "docs/window-wine.png updated"
fi

# --- 2. "Browse For Files": the dialog starts in the current directory; pick the files.
press Check1
dlg=$(find_window '^Select a File\.\.\.$' 15)
[ -n "$dlg" ] || fail "\"Browse For Files\" did not open \"Select a File...\" within 15 s"
wait_active "$dlg" || fail "the \"Select a File...\" window did not get the focus"
sleep 0.5 # the folder's listing fills in
xdotool type --delay 15 '"alpha.txt" "beta.txt" "gamma.txt"'
shot file-chooser
xdotool key Return
wait_gone "$dlg" 10 || fail "the open-files dialog did not close after Return"
wait_reported Frame1 'Input Files  [3]' 10 ||
    fail "Frame1 reads \"$(reported Frame1)\", not \"Input Files  [3]\", after choosing three files"
[ "$(reported List1)" = 3 ] || fail "the list holds $(reported List1) entries, not 3"
say "the list holds the three files"
sleep 0.3
shot files-listed "$wid"

# --- 3. "...": the folder browser opens at the current directory, the input folder; its
# sibling below it is the output folder.
press Check2
dlg=$(find_window '^[Bb]rowse [Ff]or [Ff]older$' 15)
[ -n "$dlg" ] || fail "\"...\" did not open the folder browser within 15 s"
wait_active "$dlg" || fail "the folder browser did not get the focus"
sleep 0.5 # the tree is filled and the input folder selected
xdotool key Down
sleep 0.3
shot folder-browser
xdotool key Return
wait_gone "$dlg" 10 || fail "the folder browser did not close after Return"
wait_reported Text1 "$win_out" 5 || fail "Text1 reads \"$(reported Text1)\", not \"$win_out\""
say "the output folder is $win_out"

# --- 4. "Start", then the "Done!" message, which lists the file that is gone.
rm "$in_dir/gamma.txt"
wait_active "$wid" || fail "the main window did not get the focus back"
press Check3
box=$(wait_other_window '^Tarvel$' "$wid" 30)
[ -n "$box" ] || fail "no message titled \"Tarvel\" appeared within 30 s after \"Start\""
wait_active "$box" || fail "the message did not get the focus"
sleep 0.3 # let it paint its text
shot done-message
read -r _ box_y _ box_h < <(window_place "$box")
[ "$box_y" -ge 0 ] && [ $((box_y + box_h)) -le 768 ] || fail "the message does not fit on the screen"
xdotool key Return
wait_gone "$box" 5 || fail "Return did not close the message"
wait_reported Label1 ' Status:  Ready...' 5 || fail "Label1 reads \"$(reported Label1)\" after the run"
say "the \"Done!\" message appeared and closed with Return"

# --- 5. The CRLF copies.
for name in alpha.txt beta.txt; do
    [ -f "$out_dir/$name" ] || fail "$out_dir/$name was not written"
    cmp "$expected/$name" "$out_dir/$name" || fail "$name differs from the expected CRLF bytes"
done
extra=$(cd "$out_dir" && ls -A | grep -vx -e alpha.txt -e beta.txt || true)
[ -z "$extra" ] || fail "the output folder holds more than the two files: $extra"
say "both files were converted byte for byte"
before=$(files_state)

# --- 6. The Menu key's Shift+F10 on the list offers the menu too; Escape leaves it. Then
# right-click the list and choose "Clear List".
wait_active "$wid" || fail "the main window did not get the focus back"
press List1 1
entries=$(reported List1)
windows_before=$(visible_windows)
xdotool key shift+F10
menu=$(new_window "$windows_before" 5)
[ -n "$menu" ] || fail "Shift+F10 on the list opened no popup menu within 5 s"
sleep 0.3 # let the menu paint
shot list-menu-key
xdotool key Escape
wait_gone "$menu" 5 || fail "Escape did not close the menu that Shift+F10 opened"
[ "$(reported List1)" = "$entries" ] ||
    fail "the list holds $(reported List1) entries after Escape, not $entries"
say "Shift+F10 offered the list's menu, and Escape left it"

windows_before=$(visible_windows)
press List1 3
menu=$(new_window "$windows_before" 5)
[ -n "$menu" ] || fail "right-clicking the list opened no popup menu within 5 s"
sleep 0.3 # let the menu paint
shot list-menu
# A menu is a window of its own without a frame: its place on the screen is exact.
read -r menu_x menu_y menu_w menu_h < <(window_place "$menu")
xdotool mousemove $((menu_x + menu_w / 2)) $((menu_y + menu_h / 2)) click 1
wait_gone "$menu" 5 || fail "the popup menu did not close after choosing \"Clear List\""
wait_reported Frame1 'Input Files  [0]' 5 ||
    fail "Frame1 reads \"$(reported Frame1)\" after \"Clear List\""
[ "$(reported List1)" = 0 ] || fail "the list holds $(reported List1) entries after \"Clear List\""
sleep 0.3
shot list-cleared "$wid"
say "\"Clear List\" emptied the list"

# --- 7. "Start" with an empty list does nothing.
press Check3
for _ in $(seq 15); do
    box=$(other_window '^Tarvel$' "$wid")
    [ -z "$box" ] || fail "\"Start\" on an empty list opened a message"
    sleep 0.1
done
[ "$(files_state)" = "$before" ] || fail "\"Start\" on an empty list changed the output folder"
say "\"Start\" on the empty list did nothing"

# --- 7b. A folder dragged from another program and dropped on the list: Wine hands the drop to
# the window as WM_DROPFILES with the folder's path. Its files are listed by -r's rules (the
# .git folder passed over), each named by its path under the folder's parent, and "Start"
# writes their CRLF copies to those paths under the output folder. The drag source says what the
# drag met (scripts/drag_source.cpp); each step waits for what it says.
tree=$base/tree/proj
mkdir -p "$tree/sub/deep" "$tree/.git"
printf 'top\n' >"$tree/top.txt"
printf 'same name\n' >"$tree/sub/top.txt"
printf 'deep\n' >"$tree/sub/deep/d.txt"
printf 'git\n' >"$tree/.git/config"
# shellcheck disable=SC2046 # pkg-config's flags are words
g++ -std=c++20 -fPIC scripts/drag_source.cpp $(pkg-config --cflags --libs Qt6Widgets) \
    -o "$work/drag-source" || fail "could not build the drag source"
# drag_said LINE: waits up to 10 s until the drag source has said LINE.
drag_said() { wait_for_line "$work/drag.log" "$1" 10; }
QT_QPA_PLATFORM=xcb "$work/drag-source" "$tree" >"$work/drag.log" 2>&1 &
drag_pid=$!
source_wid=$(find_window '^Drag Source$' 10)
[ -n "$source_wid" ] || fail "the drag source's window did not appear within 10 s"
# Away from the main window, so that the drag crosses onto the list.
xdotool windowmove --sync "$source_wid" 700 500 2>/dev/null || xdotool windowmove "$source_wid" 700 500
sleep 0.3
read -r list_x list_y list_w list_h < <(grep '^control List1 ' "$report" | tail -n 1 | cut -d' ' -f3-)
read -r client_x client_y < <(grep '^client ' "$report" | tail -n 1 | cut -d' ' -f2,3)
xdotool mousemove --window "$source_wid" 60 40 mousedown 1
xdotool mousemove --window "$source_wid" 90 50 # beyond the distance that starts a drag
drag_said started || fail "pressing and moving the mouse over the drag source started no drag"
# Over the list, then a step within it, as a hand moves.
xdotool mousemove $((client_x + list_x + list_w / 2)) $((client_y + list_y + list_h / 2))
xdotool mousemove $((client_x + list_x + list_w / 2 + 4)) $((client_y + list_y + list_h / 2 + 4))
drag_said 'action copy' || fail "the list did not offer to take the dragged folder as a copy: $(cat "$work/drag.log")"
xdotool mouseup 1
drag_said 'finished copy' || fail "the drop on the list did not end as a copy: $(cat "$work/drag.log")"
wait_reported Frame1 'Input Files  [3]' 10 ||
    fail "Frame1 reads \"$(reported Frame1)\", not \"Input Files  [3]\", after the folder was dropped"
[ "$(reported List1)" = 3 ] || fail "the list holds $(reported List1) entries, not the folder's 3 files"
shot folder-dropped "$wid"
say "the dragged folder's three files are listed"
kill "$drag_pid" 2>/dev/null || true
wait "$drag_pid" 2>/dev/null || true
drag_pid=''
wait_active "$wid" || xdotool windowactivate "$wid" 2>/dev/null || true
press Check3
box=$(wait_other_window '^Tarvel$' "$wid" 30)
[ -n "$box" ] || fail "no message appeared after \"Start\" over the dropped folder"
wait_active "$box" || fail "the message after the dropped folder's run did not get the focus"
sleep 0.3
shot folder-done-message
xdotool key Return
wait_gone "$box" 5 || fail "Return did not close the message after the dropped folder's run"
for name in top.txt sub/top.txt sub/deep/d.txt; do
    [ -f "$out_dir/proj/$name" ] || fail "$out_dir/proj/$name was not written"
    cmp <(sed 's/$/\r/' "$tree/$name") "$out_dir/proj/$name" ||
        fail "proj/$name differs from the expected CRLF bytes"
done
[ ! -e "$out_dir/proj/.git" ] || fail "the dropped folder's .git folder was copied"
say "the dropped folder's files were converted to their paths under the output folder"
rm -rf "$out_dir/proj"
wait_active "$wid" || fail "the main window did not get the focus back for closing"

# --- 8. Close the window; the program ends.
xdotool key alt+F4
xdotool keyup Alt_L F4 2>/dev/null || true
wait_ended 15 || fail "the program did not end within 15 s after Alt+F4"
wine_pid=''
say "Alt+F4 closed the window and the program ended"

# --- 9. Closing during a run: a large file is being converted when the window is closed. The
# run stops, the unfinished copy is not left under its name, and the program ends.
rm -f "$out_dir"/*
big_dir=$base/large
mkdir -p "$big_dir"
head -c 1000000000 \
    < <(yes 'a line of text that is converted while the window is closed, long enough to take a while') \
    >"$big_dir/large.txt"
start_program "$big_dir"
press Check1
dlg=$(find_window '^Select a File\.\.\.$' 15)
[ -n "$dlg" ] || fail "the open-files dialog did not open for the large file"
wait_active "$dlg" || fail "the open-files dialog did not get the focus"
sleep 0.5
xdotool type --delay 15 '"large.txt"'
xdotool key Return
wait_gone "$dlg" 10 || fail "the open-files dialog did not close"
wait_reported Frame1 'Input Files  [1]' 10 || fail "the large file was not listed"
press Check2
dlg=$(find_window '^[Bb]rowse [Ff]or [Ff]older$' 15)
[ -n "$dlg" ] || fail "the folder browser did not open the second time"
wait_active "$dlg" || fail "the folder browser did not get the focus"
sleep 0.5
# The browser opens at "large", the current directory; "output" comes next in the tree.
xdotool key Down
sleep 0.3
xdotool key Return
wait_gone "$dlg" 10 || fail "the folder browser did not close"
wait_reported Text1 "$win_out" 5 || fail "Text1 reads \"$(reported Text1)\", not \"$win_out\""
wait_active "$wid" || fail "the main window did not get the focus back"
# The close comes a moment after the click, while the file is being converted (1 GB takes one
# to two seconds here); the run sees it at its next hand-over.
press Check3
sleep 0.1
xdotool key alt+F4
xdotool keyup Alt_L F4 2>/dev/null || true
wait_ended 20 || fail "the program did not end within 20 s after Alt+F4 during a run"
wine_pid=''
grep -qx 'text Label1  Status:  Re-writing file # 1...' "$report" || fail "the run over the large file did not start"
[ ! -e "$out_dir/large.txt" ] || fail "closing during the run left $out_dir/large.txt behind"
leftover=$(ls -A "$out_dir")
[ -z "$leftover" ] || fail "closing during the run left files in the output folder: $leftover"
say "closing during the run stopped it, left nothing behind and ended the program"

finished=1
say "PASSED in $(($(date +%s) - started)) s; screenshots in $shots"
