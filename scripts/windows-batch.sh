#!/usr/bin/env bash
# The Windows batch program run under Wine on real files, judged by what it wrote, its exit
# status and its messages, never by wine's exit status alone (a program that cannot start
# leaves no output). Every run is bounded by a timeout.
# Usage: scripts/windows-batch.sh PATH/TO/tarvel.exe   (WINEPREFIX as scripts/windows.sh sets it)
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failed=0

fail() {
    echo "FAILED: $(basename "$(dirname "$(dirname "$program")")") batch: $*"
    failed=1
}

# Runs the program with its standard output and error in files; sets status.
run() {
    status=0
    timeout 120 wine "$program" "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
}

mkdir -p "$work/in" "$work/out"
printf 'one\ntwo\r\nthree\rfour' >"$work/in/mixed.txt"
printf 'line\nline\n' >"$work/in/Zürich 日本語 with spaces.txt"
# 40 MiB of LF text: the read-ahead and write-behind threads take part.
awk 'BEGIN { for (i = 0; i < 700000; i++) printf "line %d of the large file, some words\n", i }' \
    >"$work/in/large.txt"

run unix2dos -o "$work/out" "$work/in/mixed.txt" "$work/in/Zürich 日本語 with spaces.txt" \
    "$work/in/large.txt"
[ "$status" -eq 0 ] || fail "unix2dos exited $status: $(cat "$work/stderr")"
grep -q '^Done!  Duration:  ' "$work/stdout" || fail "unix2dos printed no completion line"
grep -q '^3 converted, 0 failed' "$work/stdout" || fail "unix2dos count: $(cat "$work/stdout")"
cmp -s "$work/out/mixed.txt" <(printf 'one\r\ntwo\r\nthree\r\nfour') ||
    fail "unix2dos changed other bytes than the line breaks"
cmp -s "$work/out/Zürich 日本語 with spaces.txt" <(printf 'line\r\nline\r\n') ||
    fail "a name of other languages lost its copy"
cmp -s "$work/out/large.txt" <(sed 's/$/\r/' "$work/in/large.txt") ||
    fail "the large file's copy differs"
# A name from the wide command line comes back in UTF-8, in a message too.
run unix2dos -o "$work/out" "$work/in/Ελληνικά missing.txt"
grep -q "Ελληνικά missing.txt': cannot open: No such file or directory" "$work/stderr" ||
    fail "a name of another language was not reported as given: $(cat "$work/stderr")"

# Back again: the copies become the inputs' LF text; nothing else stands in the folder.
mkdir -p "$work/back"
run dos2unix -q -o "$work/back" "$work/out/large.txt" "$work/out/Zürich 日本語 with spaces.txt"
[ "$status" -eq 0 ] || fail "dos2unix exited $status: $(cat "$work/stderr")"
[ ! -s "$work/stdout" ] || fail "-q still printed: $(cat "$work/stdout")"
cmp -s "$work/back/large.txt" "$work/in/large.txt" || fail "dos2unix did not give the LF text back"
[ "$(ls -A "$work/back" | wc -l)" -eq 2 ] || fail "dos2unix left more than its outputs: $(ls -A "$work/back")"

# A missing input fails alone; a read-only older output is refused and kept; no temporary stays.
printf 'old' >"$work/out/locked.txt"
cp "$work/in/mixed.txt" "$work/in/locked.txt"
chmod a-w "$work/out/locked.txt"
run unix2dos -o "$work/out" "$work/in/missing.txt" "$work/in/locked.txt" "$work/in/mixed.txt"
[ "$status" -eq 1 ] || fail "a failed entry gave exit status $status"
grep -q "missing.txt': cannot open: No such file or directory" "$work/stderr" ||
    fail "no line for the missing input: $(cat "$work/stderr")"
grep -q "locked.txt': Permission denied" "$work/stderr" ||
    fail "no line for the read-only output: $(cat "$work/stderr")"
[ "$(cat "$work/out/locked.txt")" = old ] || fail "the read-only output was written"
grep -q '^1 converted, 2 failed' "$work/stdout" || fail "count: $(cat "$work/stdout")"
[ -z "$(ls -A "$work/out" | grep tarvel- || true)" ] || fail "a temporary was left: $(ls -A "$work/out")"

# The input is never written: an output folder that holds the inputs refuses each. Two entries
# whose names differ only in case meet at one output on Windows: the second is refused.
run unix2dos -o "$work/in" "$work/in/mixed.txt"
[ "$status" -eq 1 ] && grep -q 'it is the input file itself' "$work/stderr" ||
    fail "the input as its own output: status $status, $(cat "$work/stderr")"
cmp -s "$work/in/mixed.txt" <(printf 'one\ntwo\r\nthree\rfour') || fail "the input was written"
mkdir -p "$work/x" "$work/y" "$work/cases"
printf 'first\n' >"$work/x/Same.txt"
printf 'second\n' >"$work/y/same.txt"
run unix2dos -o "$work/cases" "$work/x/Same.txt" "$work/y/same.txt"
[ "$status" -eq 1 ] || fail "two entries for one output gave exit status $status"
[ "$(ls -A "$work/cases")" = Same.txt ] && cmp -s "$work/cases/Same.txt" <(printf 'first\r\n') ||
    fail "one entry overwrote the other's output: $(ls -A "$work/cases")"

# In place: the file itself is replaced by its copy (Windows renames nothing over an open file,
# so the input must be closed by then). As a filter: standard input to standard output.
mkdir -p "$work/inplace"
printf 'a\nb\n' >"$work/inplace/f.txt"
run unix2dos -q -i "$work/inplace/f.txt"
[ "$status" -eq 0 ] || fail "in place exited $status: $(cat "$work/stderr")"
cmp -s "$work/inplace/f.txt" <(printf 'a\r\nb\r\n') || fail "in place did not convert the file"
[ "$(ls -A "$work/inplace")" = f.txt ] || fail "in place left more: $(ls -A "$work/inplace")"
status=0
printf 'x\r\ny\n' | timeout 60 wine "$program" dos2unix >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] && cmp -s "$work/stdout" <(printf 'x\ny\n') ||
    fail "the filter: status $status, $(od -c "$work/stdout" | head -n 3)"
# Standard output that is the file standard input reads is refused before anything is written,
# however the shell reached it; a name that ends in a separator names no file.
printf 'a\nb\n' >"$work/inplace/self.txt"
ln "$work/inplace/self.txt" "$work/inplace/self-link.txt"
for redirect in '>>' '1<>'; do
    status=0
    if [ "$redirect" = '>>' ]; then
        timeout 60 wine "$program" unix2dos <"$work/inplace/self.txt" >>"$work/inplace/self.txt" \
            2>"$work/stderr" || status=$?
    else
        timeout 60 wine "$program" dos2unix <"$work/inplace/self.txt" 1<>"$work/inplace/self-link.txt" \
            2>"$work/stderr" || status=$?
    fi
    [ "$status" -eq 1 ] && grep -qx 'tarvel: standard output: input file is output file' "$work/stderr" ||
        fail "the filter's own input as output ($redirect): status $status, $(cat "$work/stderr")"
    cmp -s "$work/inplace/self.txt" <(printf 'a\nb\n') || fail "the filter wrote its own input ($redirect)"
done
rm "$work/inplace/self-link.txt"
run unix2dos -i "$work/inplace/self.txt/"
[ "$status" -eq 1 ] && cmp -s "$work/inplace/self.txt" <(printf 'a\nb\n') ||
    fail "a file named with a separator at its end was converted: status $status"
rm "$work/inplace/self.txt"

# Names from a list: a Windows text file (CR LF, the last line without its end, a name of
# another language), and NUL-separated from standard input; -k keeps the input's times.
mkdir -p "$work/listed" "$work/listed-nul"
printf '%s\r\n%s' "$work/in/mixed.txt" "$work/in/Zürich 日本語 with spaces.txt" >"$work/list.txt"
run unix2dos -o "$work/listed" --files-from "$work/list.txt"
[ "$status" -eq 0 ] && grep -q '^2 converted, 0 failed' "$work/stdout" ||
    fail "a list of names: status $status, $(cat "$work/stdout" "$work/stderr")"
cmp -s "$work/listed/Zürich 日本語 with spaces.txt" <(printf 'line\r\nline\r\n') ||
    fail "a listed name of another language lost its copy: $(ls -A "$work/listed")"
printf 'kept\r\n' >"$work/in/kept.txt"
touch -d '2001-02-03 04:05:06' "$work/in/kept.txt"
status=0
printf '%s\0' "$work/in/kept.txt" | timeout 60 wine "$program" dos2unix -q0k --files-from - \
    -o "$work/listed-nul" >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] && cmp -s "$work/listed-nul/kept.txt" <(printf 'kept\n') ||
    fail "a NUL-separated list on standard input: status $status, $(cat "$work/stderr")"
[ "$(stat -c %Y "$work/listed-nul/kept.txt")" = "$(stat -c %Y "$work/in/kept.txt")" ] ||
    fail "-k did not keep the modification time: $(stat -c %y "$work/listed-nul/kept.txt")"

# Usage errors, and the line-break report.
run unix2dos -o "$work/nowhere" "$work/in/mixed.txt"
[ "$status" -eq 2 ] || fail "a missing output folder gave exit status $status"
run info "$work/in/mixed.txt"
[ "$status" -eq 0 ] || fail "info exited $status"
grep -Eq '^ +1 +1 +1  no      bytes .*mixed.txt' "$work/stdout" || fail "info: $(cat "$work/stdout")"

# --encoding: UTF-16LE without a mark is converted in its units (in a copy, in place, through
# the filter) and named as given by info.
mkdir -p "$work/utf16" "$work/utf16-out"
printf 'a\0\n\0b\0\r\0\n\0c\0\r\0' >"$work/utf16/le.txt"
cp "$work/utf16/le.txt" "$work/utf16/in-place.txt"
crlf16() { printf 'a\0\r\0\n\0b\0\r\0\n\0c\0\r\0\n\0'; }
run unix2dos -q --encoding utf-16le -o "$work/utf16-out" "$work/utf16/le.txt"
[ "$status" -eq 0 ] && cmp -s "$work/utf16-out/le.txt" <(crlf16) ||
    fail "--encoding utf-16le copy: status $status, $(od -c "$work/utf16-out/le.txt" | head -n 3)"
run unix2dos -q --encoding=UTF-16LE -i "$work/utf16/in-place.txt"
[ "$status" -eq 0 ] && cmp -s "$work/utf16/in-place.txt" <(crlf16) ||
    fail "--encoding utf-16le in place: status $status, $(cat "$work/stderr")"
status=0
crlf16 | timeout 60 wine "$program" dos2unix --encoding utf-16le >"$work/stdout" 2>"$work/stderr" ||
    status=$?
[ "$status" -eq 0 ] && cmp -s "$work/stdout" <(printf 'a\0\n\0b\0\n\0c\0\n\0') ||
    fail "--encoding utf-16le filter: status $status, $(od -c "$work/stdout" | head -n 3)"
run info --encoding utf-16le "$work/utf16/le.txt"
grep -Eq '^ +1 +1 +1  no      utf-16le \(given\) .*le.txt' "$work/stdout" ||
    fail "info --encoding: $(cat "$work/stdout")"
run info --encoding latin1 "$work/utf16/le.txt"
[ "$status" -eq 2 ] && grep -q "unknown encoding 'latin1': give utf-16le, utf-16be, utf-32le or utf-32be" \
    "$work/stderr" || fail "an unknown encoding: status $status, $(cat "$work/stderr")"

# The console leaves patterns to the program: the file arguments' bare '*' and '?' are expanded
# in the working folder, case-insensitively, hidden files (Wine's dot files) too; a quoted
# pattern (Wine quotes a word with a space), one that matches nothing and a matched folder fail
# as such names do; the output folder's pattern is never expanded.
mkdir -p "$work/globs" "$work/globbed" "$work/globbed2"
for name in a.txt B.TXT .hidden.txt "Zürich 日本語.txt"; do printf '%s\r\n' "$name" >"$work/globs/$name"; done
printf 'md\r\n' >"$work/globs/notes.md"
status=0
(cd "$work/globs" && timeout 120 wine "$program" dos2unix -o "$work/globbed" '*.txt') \
    >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] && grep -q '^4 converted, 0 failed' "$work/stdout" ||
    fail "dos2unix *.txt: status $status, $(cat "$work/stdout" "$work/stderr")"
for name in a.txt B.TXT .hidden.txt "Zürich 日本語.txt"; do
    cmp -s "$work/globbed/$name" <(printf '%s\n' "$name") || fail "*.txt did not convert '$name'"
done
[ "$(ls -A "$work/globbed" | wc -l)" -eq 4 ] || fail "*.txt took more: $(ls -A "$work/globbed")"
mkdir "$work/globs/sub.txt"
status=0
(cd "$work/globs" && timeout 120 wine "$program" dos2unix -o "$work/globbed2" '?.txt' \
    'Z* with space' '*.none' 'sub*') >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 1 ] && grep -q '^2 converted, 3 failed' "$work/stdout" ||
    fail "patterns that fail: status $status, $(cat "$work/stdout" "$work/stderr")"
for name in "Z\* with space': cannot open" "\*.none': cannot open" "sub.txt': cannot open"; do
    grep -q "$name" "$work/stderr" || fail "no line for $name: $(cat "$work/stderr")"
done
[ "$(ls -A "$work/globbed2" | LC_ALL=C sort | tr '\n' ' ')" = "B.TXT a.txt " ] ||
    fail "?.txt gave: $(ls -A "$work/globbed2")"
# A folder part stays as typed before each match.
mkdir -p "$work/globbed3"
status=0
(cd "$work" && timeout 120 wine "$program" dos2unix -o globbed3 'globs\b*' 'globs/Z*') \
    >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 0 ] && grep -q '^2 converted, 0 failed' "$work/stdout" &&
    [ -f "$work/globbed3/B.TXT" ] && [ -f "$work/globbed3/Zürich 日本語.txt" ] ||
    fail "patterns under a folder: status $status, $(cat "$work/stdout" "$work/stderr")"
# Were "glob*" expanded, globbed2 and globs would become files; as typed it names no folder.
status=0
(cd "$work" && timeout 120 wine "$program" dos2unix -o 'glob*' globs/a.txt) \
    >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" -eq 2 ] && grep -q "output folder '.*glob\*' is not an existing folder" "$work/stderr" ||
    fail "the output folder's '*' was taken as a pattern: status $status, $(cat "$work/stderr")"

# Ctrl-C (Wine passes SIGINT to the console's control handler) stops a run: exit status 130, a
# line that says so, every copy that stands is whole, and no temporary is left. The program is
# stopped (SIGSTOP) while a copy's hidden temporary holds less than half of it, sent SIGINT, and
# let go on: the signal lands in the middle of a file, however fast the machine converts.
mkdir -p "$work/many" "$work/stopped"
for i in $(seq 1 12); do cp "$work/in/large.txt" "$work/many/large-$i.txt"; done
half=$(($(stat -c %s "$work/out/large.txt") / 2))
# midway: a copy in progress has less than half of its bytes.
midway() { [ -n "$(find "$work/stopped" -maxdepth 1 -name '.*.tarvel-*' -size -"$half"c)" ]; }
# stopped PID: every thread of PID is stopped.
stopped() {
    local stat line
    for stat in /proc/"$1"/task/*/stat; do
        { read -r line <"$stat"; } 2>/dev/null || return 1
        line=${line##*) }
        case $line in [Tt]\ *) ;; *) return 1 ;; esac
    done
}
status=0
timeout 120 wine "$program" unix2dos -o "$work/stopped" "$work/many"/large-*.txt \
    >"$work/stdout" 2>"$work/stderr" &
runner=$!
exe_pid=
for _ in $(seq 1 200); do # up to 10 s for the program to start
    # The program itself (its first word is its path), not the wine, start.exe or timeout
    # that started it.
    exe_pid=$(pgrep -a -f "tarvel\.exe unix2dos -o .*stopped" |
        awk '$2 ~ /tarvel\.exe$/ && $2 !~ /start\.exe$/ { print $1; exit }' || true)
    [ -n "$exe_pid" ] && break
    sleep 0.05
done
held=no
deadline=$((SECONDS + 60))
while [ -n "$exe_pid" ] && [ "$held" = no ] && [ "$SECONDS" -lt "$deadline" ] &&
    kill -0 "$exe_pid" 2>/dev/null; do
    midway || continue
    kill -STOP "$exe_pid" 2>/dev/null || break
    until stopped "$exe_pid" || [ "$SECONDS" -ge "$deadline" ]; do :; done
    if stopped "$exe_pid" && midway; then
        held=yes
    else
        kill -CONT "$exe_pid" 2>/dev/null || true
    fi
done
if [ -z "$exe_pid" ]; then
    fail "the program to be stopped never started"
elif [ "$held" = no ]; then
    fail "the program was never seen in the middle of a file"
else
    kill -INT "$exe_pid" 2>/dev/null || true
    kill -CONT "$exe_pid" 2>/dev/null || true
fi
wait "$runner" || status=$?
# A busy machine may let the run end before the signal comes: then every copy must be there and
# whole. What is judged holds for every outcome, never how soon the signal came.
if [ "$status" -eq 0 ]; then
    [ "$(ls "$work/stopped" | wc -l)" -eq 12 ] ||
        fail "Ctrl-C came after the run, which left $(ls "$work/stopped" | wc -l) of 12 copies"
else
    [ "$status" -eq 130 ] || fail "Ctrl-C gave exit status $status: $(cat "$work/stderr")"
    grep -q 'stopped by SIGINT' "$work/stderr" || fail "no line for the stop: $(cat "$work/stderr")"
fi
[ -z "$(ls -A "$work/stopped" | grep tarvel- || true)" ] ||
    fail "a temporary was left after Ctrl-C: $(ls -A "$work/stopped")"
for copy in "$work/stopped"/*; do
    [ -e "$copy" ] || continue
    cmp -s "$copy" "$work/out/large.txt" || fail "a copy after Ctrl-C is not whole: $copy"
done

# -r: a Unix link to a folder, which Wine shows as a reparse point, is passed over and counted,
# never walked; a link where a copy's folder must go takes nothing.
mkdir -p "$work/tree/src/sub" "$work/tree/far" "$work/tree/out" "$work/tree/linked" \
    "$work/tree/target"
printf 'a\n' >"$work/tree/src/a.txt"
printf 'b\n' >"$work/tree/src/sub/b.txt"
printf 'far\n' >"$work/tree/far/far.txt"
ln -s ../far "$work/tree/src/link"
run unix2dos -r -v -o "$work/tree/out" "$work/tree/src"
[ "$status" -eq 0 ] || fail "-r exited $status: $(cat "$work/stderr")"
grep -q '^2 converted, 0 failed, 1 skipped' "$work/stdout" || fail "-r count: $(cat "$work/stdout")"
grep -q 'link: a symbolic link; not followed in a folder tree' "$work/stderr" ||
    fail "-r did not name the link it passed over: $(cat "$work/stderr")"
cmp -s "$work/tree/out/src/sub/b.txt" <(printf 'b\r\n') || fail "-r did not mirror the tree"
[ ! -e "$work/tree/out/src/link" ] || fail "-r followed a link to a folder"
ln -s ../target "$work/tree/linked/src"
run unix2dos -r -o "$work/tree/linked" "$work/tree/src"
[ "$status" -eq 1 ] || fail "-r through a link in the output folder gave exit status $status"
grep -q 'stands where a folder must go' "$work/stderr" ||
    fail "-r through a link in the output folder: $(cat "$work/stderr")"
[ -z "$(ls -A "$work/tree/target")" ] || fail "-r wrote through a link: $(ls -A "$work/tree/target")"

# Without the window program beside it, tarvel.exe says so.
if [ ! -f "$(dirname "$program")/tarvel-window.exe" ]; then
    run
    [ "$status" -eq 2 ] && grep -q 'cannot start the window program' "$work/stderr" ||
        fail "no window program: status $status, $(cat "$work/stderr")"
fi

[ "$failed" -eq 0 ] && echo "passed: batch program $(basename "$(dirname "$(dirname "$program")")")"
exit "$failed"
