#!/usr/bin/env bash
# Checks the install rules: `cmake --install` under DESTDIR with a prefix of its own puts exactly
# the listed files there and nothing elsewhere, with the right modes and icon sizes, and the
# installed tarvel converts a file and starts the installed window.
# Usage: install_test.sh BUILD_DIR INSTALLED_FILES_LIST
set -uo pipefail
export LC_ALL=C
build=$1 list=$2
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

work=$(mktemp -d)
window_pid=''
cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
stage=$work/stage
prefix='/opt/tarvel test'
root=$stage$prefix

DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAILED: cmake --install"; exit 1; }

outside=$(cd "$stage" && find . ! -type d | sed 's|^\./|/|' | grep -vF "$prefix/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
installed=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
if [ "$installed" != "$(cat "$list")" ]; then
    fail "the installed files differ from $(basename "$list") (< listed, > installed):"$'\n'"$(diff <(cat "$list") <(echo "$installed"))"
fi

while read -r file; do
    [ -e "$root/$file" ] || continue
    mode=$(stat -c %a "$root/$file")
    wanted=644
    [[ $file == bin/* ]] && wanted=755
    [ "$mode" = "$wanted" ] || fail "$file has mode $mode, not $wanted"
    if [[ $file =~ /([0-9]+)x([0-9]+)/apps/.*\.png$ ]]; then
        # A PNG's width and height are the big-endian words at bytes 16 and 20.
        read -r width height < <(od -An -tu1 -j16 -N8 "$root/$file" |
            awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
        [ "$width x $height" = "${BASH_REMATCH[1]} x ${BASH_REMATCH[2]}" ] ||
            fail "$file is $width x $height pixels"
    fi
done <"$list"

tarvel=$root/bin/tarvel
"$tarvel" --version >/dev/null || fail "the installed tarvel --version failed"
mkdir "$work/in" "$work/out"
printf 'one\ntwo\r\nthree' >"$work/in/a.txt"
"$tarvel" unix2dos -q -o "$work/out" "$work/in/a.txt" || fail "the installed tarvel unix2dos failed"
cmp -s "$work/out/a.txt" <(printf 'one\r\ntwo\r\nthree') || fail "the installed tarvel's copy is wrong"

# Without a command tarvel replaces itself with the window beside it: the installed one.
mkdir -m 700 "$work/runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime "$tarvel" >"$work/window.log" 2>&1 &
window_pid=$!
started=''
for _ in $(seq 100); do
    started=$(readlink "/proc/$window_pid/exe" 2>/dev/null)
    [ "$started" = "$root/bin/tarvel-window" ] && break
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
[ "$started" = "$root/bin/tarvel-window" ] ||
    fail "tarvel did not start $root/bin/tarvel-window (runs: '$started'): $(cat "$work/window.log")"

[ "$failures" -eq 0 ] || exit 1
echo "install: $(wc -l <"$list") files under '$prefix' in DESTDIR; the installed tarvel converts and starts its window"
