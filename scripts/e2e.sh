#!/usr/bin/env bash
# Drives Tarvel's window as a person would, on a virtual X server (1024 x 768) with a small
# window manager: picks four LF files with "Browse For Files" (two of them named alike but for
# letter case), then a file without a dot by clicking it in the chooser, picks the output folder
# with "...", presses "Start", closes the "Done!" box, checks the five CRLF copies byte for byte,
# clears the list from its popup menu, checks that "Start" on an empty list does nothing; lists
# 60 files that are gone before "Start", checks that the box naming them fits on the screen and
# closes it by clicking its OK button; clears the list with Shift+F10 and the menu; drags a
# folder tree from another program onto the list with the mouse (a real drag between two
# windows), checks that its files are listed by -r's rules and copied to their paths under the
# output folder, and closes the window; then starts it again and ends it with SIGTERM, which
# acts as closing the window.
# Usage: scripts/e2e.sh   (from anywhere; works from the repository root of a fresh clone)
# TARVEL=path picks the program (default: the release build, built when missing).
# QT_TEST=path picks the window's tests, whose bold captions are checked on the X server at each
# scale factor first (default: the ci build's, built when missing).
# E2E_SHOTS=folder picks where the screenshots go (default build/e2e-screenshots).
# Every wait is bounded; the first failing step ends the script with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/x-windows.sh
. scripts/x-windows.sh
x_script=e2e
root=$(pwd)

scripts/install-deps.sh xvfb xauth x11-utils xdotool openbox imagemagick pkg-config
tarvel=${TARVEL:-build/release/src/app/tarvel}
if [ ! -x "$tarvel" ]; then
    say "building the release preset ($tarvel is missing)"
    cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
fi
[ -x "$tarvel" ] || fail "no program at $tarvel"
case $tarvel in /*) ;; *) tarvel=$root/$tarvel ;; esac
qt_test=${QT_TEST:-build/ci/tests/qt/qt_test}
if [ ! -x "$qt_test" ]; then
    say "building the window's tests ($qt_test is missing)"
    cmake --preset ci >/dev/null && cmake --build --preset ci --target qt_test >/dev/null
fi
[ -x "$qt_test" ] || fail "no window tests at $qt_test"

shots=${E2E_SHOTS:-build/e2e-screenshots}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
rm -f "$shots"/[0-9][0-9]-*.png

work=$(mktemp -d)
xvfb_pid='' openbox_pid='' tarvel_pid='' tarvel_children='' drag_pid=''
finished=0

cleanup() {
    local status=$?
    set +e
    if [ "$finished" -ne 1 ] && [ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ]; then
        window_picture root "$shots/99-failure-screen.png"
        echo "e2e: screen at failure: $shots/99-failure-screen.png" >&2
        [ -s "$work/tarvel.log" ] && { echo "e2e: program output:" >&2; tail -n 20 "$work/tarvel.log" >&2; }
    fi
    if [ -n "$tarvel_pid" ]; then
        tarvel_children="$tarvel_children $(pgrep -P "$tarvel_pid" 2>/dev/null || true)"
    fi
    # shellcheck disable=SC2086 # the empty ones are left out
    stop_processes $drag_pid $tarvel_children $tarvel_pid $openbox_pid $xvfb_pid
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The work folder: two small LF files, the CRLF copies they should become, an empty output.
in_dir=$work/input
out_dir=$work/output
expected=$work/expected
mkdir -p "$in_dir" "$out_dir" "$expected"
printf 'first line\nsecond line\n\nlast line without break' >"$in_dir/alpha.txt"
printf 'one\ntwo\nthree\n' >"$in_dir/beta.txt"
printf 'first line\r\nsecond line\r\n\r\nlast line without break' >"$expected/alpha.txt"
printf 'one\r\ntwo\r\nthree\r\n' >"$expected/beta.txt"
# Two files whose names differ only in letter case, and one without a dot in a folder of its own.
printf 'Capital\n' >"$in_dir/Notes.txt"
printf 'small\n' >"$in_dir/notes.txt"
printf 'Capital\r\n' >"$expected/Notes.txt"
printf 'small\r\n' >"$expected/notes.txt"
mkdir -p "$work/nodot"
printf 'all:\n\ttrue\n' >"$work/nodot/Makefile"
printf 'all:\r\n\ttrue\r\n' >"$expected/Makefile"
converted_names=(alpha.txt beta.txt Makefile Notes.txt notes.txt)
# 60 files for a run in which every one fails: they are gone when "Start" is pressed.
mkdir -p "$work/many"
many_names=''
for i in $(seq -w 1 60); do
    : >"$work/many/gone-$i.txt"
    many_names="$many_names \"gone-$i.txt\""
done

# --- The virtual screen (Xvfb picks a free display number itself) and the window manager.
start_x_server "$work" || fail "no virtual X server"
mkdir -m 700 "$work/runtime" "$work/config"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
start_window_manager "$work" || fail "no window manager"
say "X server $DISPLAY with openbox is up"

# --- 0. The bold captions, drawn by the X server's platform at each scale factor a desktop
# offers, against regular twins (MainWindowTest.BoldCaptionsAreDrawnBold).
for scale in 1 1.25 1.5 2; do
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale timeout 60 "$qt_test" \
        --gtest_filter=MainWindowTest.BoldCaptionsAreDrawnBold >"$work/bold-$scale.log" 2>&1 || {
        tail -n 20 "$work/bold-$scale.log" >&2
        fail "the bold captions are not drawn bold at scale factor $scale"
    }
    grep -q '^\[  PASSED  \] 1 test' "$work/bold-$scale.log" ||
        fail "the bold captions' test did not run at scale factor $scale"
done
say "the bold captions are drawn bold at scale factors 1, 1.25, 1.5 and 2"

# --- Helpers.
# crop FILE WINDOW GEOMETRY: saves the GEOMETRY (WxH+X+Y) part of WINDOW into FILE.
crop() {
    window_picture "$2" "$1" -crop "$3" +repage || fail "could not capture $3"
}
# same_image A B: succeeds when the two images have identical pixels.
same_image() {
    local differing
    differing=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
    [ "$differing" = 0 ]
}
# click WINDOW X Y [BUTTON]: moves the pointer into WINDOW's client area and clicks.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}
# files_state: sizes, times and checksums of everything in the output folder.
files_state() {
    (cd "$out_dir" && find . -type f -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# The window's controls, in pixels of its client area.
browse_x=90 browse_y=210           # "Browse For Files"
list_x=60 list_y=80                # inside List1
dots_x=512 dots_y=36               # "..."
start_x=498 start_y=186            # "Start"
nodot_x=150 nodot_y=70             # the first file in the chooser's list of details
ok_from_bottom=22                  # a message box's OK button, above the box's foot
caption_geometry=150x18+0+4        # the frame caption "Input Files  [N]"
look_in_geometry=330x20+95+12      # a file dialog's "Look in" box
# List1's first six rows of text, 11 pixels apart.
row_geometries=(140x10+20+29 140x10+20+40 140x10+20+51 140x10+20+62 140x10+20+73 140x10+20+84)
list_row=$((${#row_geometries[@]} - 1))

# rows_shown N: the list shows N rows of entries and an empty one after them. The caption can
# change before the list is painted again where the chooser stood: the rows are read until they
# show N entries, for up to 3 s.
rows_shown() {
    local row shown
    for _ in $(seq 30); do
        shown=0
        for row in $(seq 0 "$1"); do
            crop "$work/row$row-now.png" "$wid" "${row_geometries[$row]}"
            if same_image "$work/row$row-empty.png" "$work/row$row-now.png"; then
                [ "$row" -eq "$1" ] && shown=1
                break
            fi
        done
        [ "$shown" -eq 1 ] && return 0
        sleep 0.1
    done
    return 1
}
# caption_changes: waits until the frame caption differs from what it read last ($work/caption.png).
caption_changes() {
    for _ in $(seq 30); do
        crop "$work/caption-now.png" "$wid" "$caption_geometry"
        if ! same_image "$work/caption.png" "$work/caption-now.png"; then
            cp "$work/caption-now.png" "$work/caption.png"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
# caption_empty: waits until the frame caption reads "Input Files  [0]" again.
caption_empty() {
    for _ in $(seq 30); do
        crop "$work/caption-now.png" "$wid" "$caption_geometry"
        same_image "$work/caption-empty.png" "$work/caption-now.png" && return 0
        sleep 0.1
    done
    return 1
}
# open_chooser: clicks "Browse For Files" and waits for the chooser; prints its window.
open_chooser() {
    local dlg
    click "$wid" "$browse_x" "$browse_y"
    dlg=$(find_window '^Select a File\.\.\.$' 10)
    [ -n "$dlg" ] || fail "\"Browse For Files\" did not open the \"Select a File...\" window within 10 s"
    wait_active "$dlg" || fail "the \"Select a File...\" window did not get the focus"
    echo "$dlg"
}
# chooser_to FOLDER DIALOG: types FOLDER into the chooser and waits until it shows it.
chooser_to() {
    local moved=0
    crop "$work/look-in-before.png" "$2" "$look_in_geometry"
    xdotool type --delay 15 "$1/"
    xdotool key Return
    for _ in $(seq 50); do
        crop "$work/look-in-now.png" "$2" "$look_in_geometry"
        same_image "$work/look-in-before.png" "$work/look-in-now.png" || { moved=1; break; }
        sleep 0.1
    done
    [ "$moved" -eq 1 ] || fail "the file chooser did not go to $1 within 5 s"
    sleep 0.3 # the folder's listing fills in after the "Look in" box changes
}
# message_box: waits for the message box titled "Tarvel" after "Start"; prints its window.
message_box() {
    local box
    box=$(wait_other_window '^Tarvel$' "$wid" 30)
    [ -n "$box" ] || fail "no message box titled \"Tarvel\" appeared within 30 s after \"Start\""
    wait_active "$box" || fail "the message box did not get the focus"
    sleep 0.3 # let the box paint its text
    echo "$box"
}

# --- 1. Start the program and wait for its window.
"$tarvel" >"$work/tarvel.log" 2>&1 &
tarvel_pid=$!
wid=$(find_window '^Tarvel$' 20)
[ -n "$wid" ] || fail "the window titled \"Tarvel\" did not appear within 20 s"
for _ in $(seq 20); do tarvel_children=$(pgrep -P "$tarvel_pid" || true); [ -n "$tarvel_children" ] && break; sleep 0.1; done
read -r _ _ width height < <(window_place "$wid")
[ "$width $height" = "547 235" ] || fail "the window's client area is ${width}x$height, not 547x235"
say "window $wid is up (547 x 235)"
wait_active "$wid" || fail "the main window did not get the focus"
wait_drawn "$wid" 10 "$work" || fail "the window was not drawn within 10 s"
shot start "$wid"
crop "$work/caption-empty.png" "$wid" "$caption_geometry"
for row in $(seq 0 "$list_row"); do crop "$work/row$row-empty.png" "$wid" "${row_geometries[$row]}"; done

# --- 2. "Browse For Files": go to the input folder, pick four files, two of them named alike but
# for letter case; then, in a folder of its own, click a file without a dot.
crop "$work/caption.png" "$wid" "$caption_geometry"
dlg=$(open_chooser)
say "file chooser $dlg is open"
chooser_to "$in_dir" "$dlg"
xdotool type --delay 15 '"alpha.txt" "beta.txt" "Notes.txt" "notes.txt"'
shot file-chooser "$dlg"
xdotool key Return
wait_gone "$dlg" 10 || fail "the file chooser did not close after Return"
caption_changes || fail "the caption still reads \"Input Files  [0]\" after choosing four files"
rows_shown 4 || fail "the list does not show four entries (Notes.txt and notes.txt are two files)"
say "the list shows four entries"

dlg=$(open_chooser)
chooser_to "$work/nodot" "$dlg"
# The only file of the folder is the first row of the chooser's list; a click selects it, and
# Return opens it. The typed folder may have left the name box's completion list open, which
# the first click only closes: a second click, later than a double click would be, selects.
shot file-chooser-nodot "$dlg"
click "$dlg" "$nodot_x" "$nodot_y"
sleep 0.7
click "$dlg" "$nodot_x" "$nodot_y"
sleep 0.3
xdotool key Return
wait_gone "$dlg" 10 || fail "the file chooser did not close after Makefile was clicked and Return"
caption_changes || fail "the caption did not change after choosing Makefile"
rows_shown 5 || fail "the list does not show five entries after choosing Makefile"
say "the list shows five entries, Makefile among them"
shot files-listed "$wid"

# --- 3. "...": pick the output folder.
click "$wid" "$dots_x" "$dots_y"
dlg=$(find_window '^Select a Folder\.\.\.$' 10)
[ -n "$dlg" ] || fail "\"...\" did not open the \"Select a Folder...\" window within 10 s"
wait_active "$dlg" || fail "the \"Select a Folder...\" window did not get the focus"
say "folder chooser $dlg is open"
xdotool type --delay 15 "$out_dir"
shot folder-chooser "$dlg"
xdotool key Return
if ! wait_gone "$dlg" 3; then
    # Some directory dialogs first go into the typed folder; a second Return chooses it.
    xdotool key Return
    wait_gone "$dlg" 5 || fail "the folder chooser did not close after Return"
fi
shot folder-chosen "$wid"

# --- 4. "Start", then the "Done!" box. A click while the chooser is still closing can go to it:
# the main window has the focus first.
wait_active "$wid" || fail "the main window did not get the focus back after the folder chooser"
sleep 0.3
click "$wid" "$start_x" "$start_y"
box=$(message_box)
shot done-box "$box"
shot done-screen
xdotool key Return
wait_gone "$box" 5 || fail "Return did not close the message box"
say "the \"Done!\" box appeared and closed with Return"

# --- 5. The CRLF copies, Notes.txt and notes.txt each its own.
for name in "${converted_names[@]}"; do
    [ -f "$out_dir/$name" ] || fail "$out_dir/$name was not written"
    cmp "$expected/$name" "$out_dir/$name" || fail "$name differs from the expected CRLF bytes"
done
extra=$(cd "$out_dir" && ls -A | grep -vx "${converted_names[@]/#/-e}" || true)
[ -z "$extra" ] || fail "the output folder holds more than the five files: $extra"
say "all five files were converted byte for byte"
before=$(files_state)

# --- 6. Right-click the list, choose "Clear List".
wait_active "$wid" || fail "the main window did not get the focus back"
windows_before=$(visible_windows)
click "$wid" "$list_x" "$list_y" 3
menu=$(new_window "$windows_before" 5)
[ -n "$menu" ] || fail "right-clicking the list opened no popup menu within 5 s"
sleep 0.2 # let the menu paint
shot list-menu
read -r _ _ menu_w menu_h < <(window_place "$menu")
click "$menu" $((menu_w / 2)) $((menu_h / 2))
wait_gone "$menu" 5 || fail "the popup menu did not close after choosing \"Clear List\""
caption_empty || fail "the caption does not read \"Input Files  [0]\" again after \"Clear List\""
shot list-cleared "$wid"

# --- 7. "Start" with an empty list does nothing.
click "$wid" "$start_x" "$start_y"
for _ in $(seq 20); do
    box=$(other_window '^Tarvel$' "$wid")
    [ -z "$box" ] || { shot unexpected-box "$box"; fail "\"Start\" on an empty list opened a message box"; }
    sleep 0.1
done
[ "$(files_state)" = "$before" ] || fail "\"Start\" on an empty list changed the output folder"
shot empty-start "$wid"
say "\"Start\" on the empty list did nothing"

# --- 7b. 60 files listed and gone before "Start": the box that names them fits on the screen,
# and its OK button, clicked with the mouse, closes it.
crop "$work/caption.png" "$wid" "$caption_geometry"
dlg=$(open_chooser)
chooser_to "$work/many" "$dlg"
xdotool type --delay 5 "${many_names# }"
xdotool key Return
wait_gone "$dlg" 10 || fail "the file chooser did not close after choosing 60 files"
caption_changes || fail "the caption did not change after choosing 60 files"
rm -f "$work"/many/gone-*.txt
wait_active "$wid" || fail "the main window did not get the focus back after the file chooser"
sleep 0.3
click "$wid" "$start_x" "$start_y"
box=$(message_box)
shot failures-box "$box"
shot failures-screen
read -r box_x box_y box_w box_h < <(window_place "$box")
frame_top=$(xwininfo -id "$box" -frame 2>/dev/null | awk '/Absolute upper-left Y/ {print $4}')
say "the box of 60 failures is ${box_w}x$box_h at $box_x,$box_y (frame from y ${frame_top:-?})"
[ "$box_h" -le 768 ] && [ "$box_y" -ge 0 ] && [ $((box_y + box_h)) -le 768 ] ||
    fail "the message box (${box_w}x$box_h at $box_x,$box_y) does not fit on the 1024 x 768 screen"
[ "$box_x" -ge 0 ] && [ $((box_x + box_w)) -le 1024 ] ||
    fail "the message box (${box_w}x$box_h at $box_x,$box_y) is wider than the screen"
# The OK button stands alone, centred at the box's foot.
click "$box" $((box_w / 2)) $((box_h - ok_from_bottom))
wait_gone "$box" 5 || fail "clicking the OK button did not close the message box"
say "the box of 60 failures fitted on the screen and closed with its OK button"
[ "$(files_state)" = "$before" ] || fail "the run of 60 missing files changed the output folder"

# --- 7c. Shift+F10 on the list, then "Clear List" from the menu.
wait_active "$wid" || fail "the main window did not get the focus back"
click "$wid" "$list_x" "$list_y" # the list takes the focus
windows_before=$(visible_windows)
xdotool key shift+F10
menu=$(new_window "$windows_before" 5)
[ -n "$menu" ] || fail "Shift+F10 on the list opened no popup menu within 5 s"
sleep 0.2
shot keyboard-menu
xdotool key Down Return
wait_gone "$menu" 5 || fail "the popup menu did not close after Down and Return"
caption_empty || fail "the caption does not read \"Input Files  [0]\" after Shift+F10 and \"Clear List\""
say "Shift+F10 and \"Clear List\" emptied the list"

# --- 7d. A folder dragged from another program and dropped on the list: its files are listed by
# -r's rules (the .git folder and a link passed over), each named by its path under the folder's
# parent, and "Start" copies them to those paths under the output folder. The drag source says
# what the drag met (scripts/drag_source.cpp); each step waits for what it says.
tree=$work/tree/proj
mkdir -p "$tree/sub/deep" "$tree/.git"
printf 'top\n' >"$tree/top.txt"
printf 'same name\n' >"$tree/sub/top.txt"
printf 'deep\n' >"$tree/sub/deep/d.txt"
printf 'git\n' >"$tree/.git/config"
ln -s sub "$tree/link-to-sub"
# shellcheck disable=SC2046 # pkg-config's flags are words
g++ -std=c++20 -fPIC scripts/drag_source.cpp $(pkg-config --cflags --libs Qt6Widgets) \
    -o "$work/drag-source" || fail "could not build the drag source"
# drag_said LINE: waits up to 10 s until the drag source has said LINE.
drag_said() { wait_for_line "$work/drag.log" "$1" 10; }
"$work/drag-source" "$tree" >"$work/drag.log" 2>&1 &
drag_pid=$!
source_wid=$(find_window '^Drag Source$' 10)
[ -n "$source_wid" ] || fail "the drag source's window did not appear within 10 s"
read -r main_x main_y _ < <(window_place "$wid")
crop "$work/caption.png" "$wid" "$caption_geometry"
xdotool mousemove --window "$source_wid" 60 40 mousedown 1
xdotool mousemove --window "$source_wid" 90 50 # beyond the distance that starts a drag
drag_said started || fail "pressing and moving the mouse over the drag source started no drag"
# Over the list, then a step within it, as a hand moves.
xdotool mousemove $((main_x + list_x)) $((main_y + list_y))
xdotool mousemove $((main_x + list_x + 4)) $((main_y + list_y + 4))
drag_said 'action copy' || fail "the list did not offer to take the dragged folder as a copy"
xdotool mouseup 1
drag_said 'finished copy' || fail "the drop on the list did not end as a copy: $(cat "$work/drag.log")"
caption_changes || fail "the caption did not change after the folder was dropped"
rows_shown 3 || fail "the list does not show the dropped folder's three files"
shot folder-dropped "$wid"
say "the dragged folder's three files are listed"
kill "$drag_pid"
wait "$drag_pid" 2>/dev/null || true
drag_pid=''
click "$wid" "$start_x" "$start_y"
box=$(message_box)
shot folder-done-box "$box"
xdotool key Return
wait_gone "$box" 5 || fail "Return did not close the message box after the dropped folder's run"
for name in top.txt sub/top.txt sub/deep/d.txt; do
    [ -f "$out_dir/proj/$name" ] || fail "$out_dir/proj/$name was not written"
    cmp <(sed 's/$/\r/' "$tree/$name") "$out_dir/proj/$name" ||
        fail "proj/$name differs from the expected CRLF bytes"
done
if [ -e "$out_dir/proj/.git" ] || [ -e "$out_dir/proj/link-to-sub" ]; then
    fail "what a folder tree passes over was copied: $(cd "$out_dir/proj" && ls -A)"
fi
say "the dropped folder's files were converted to their paths under the output folder"

# --- 8. Close the window; the program ends.
wait_active "$wid" || fail "the main window did not get the focus for closing"
xdotool key alt+F4
ended=0
for _ in $(seq 100); do
    kill -0 "$tarvel_pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
done
[ "$ended" -eq 1 ] || fail "the program did not end within 10 s after Alt+F4"
status=0
wait "$tarvel_pid" || status=$?
for pid in $tarvel_children; do
    kill -0 "$pid" 2>/dev/null && fail "the window process $pid is still running after the program ended"
done
tarvel_pid='' tarvel_children=''
[ "$status" -eq 0 ] || fail "the program ended with status $status"
say "the window closed and the program ended (status 0)"

# --- 9. Start again; SIGTERM acts as closing the window, and the program ends normally.
"$tarvel" >"$work/tarvel.log" 2>&1 &
tarvel_pid=$! # the window program replaces tarvel in this process
wid=$(find_window '^Tarvel$' 20)
[ -n "$wid" ] || fail "the window did not appear again within 20 s"
kill -TERM "$tarvel_pid"
ended=0
for _ in $(seq 100); do
    kill -0 "$tarvel_pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
done
[ "$ended" -eq 1 ] || fail "the program did not end within 10 s after SIGTERM"
status=0
wait "$tarvel_pid" || status=$?
tarvel_pid=''
[ "$status" -eq 0 ] || fail "after SIGTERM the program ended with status $status, not 0"
say "SIGTERM closed the window and the program ended (status 0)"

finished=1
say "PASSED; screenshots in $shots"
