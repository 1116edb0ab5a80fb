#!/usr/bin/env bash
# Checks the manual page: groff reads it without a warning, and it and the README name every
# command, option and exit status that `tarvel --help` names.
# Usage: manual_test.sh MANUAL_PAGE TARVEL README
set -uo pipefail
export LC_ALL=C
page=$1 tarvel=$2 readme=$3
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

warnings=$(groff -ww -man -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -ww -man -z $page says:"$'\n'"$warnings"

help=$("$tarvel" --help) || fail "tarvel --help failed"
# The page as a reader sees it: plain text, no bold or underline.
text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
# The README's batch-mode section, up to the next heading.
batch=$(sed -n '/^## Batch mode/,/^## /p' "$readme")
[ -n "$batch" ] || fail "$readme has no \"## Batch mode\" section"

# Command words: the second word of each usage line ("tarvel unix2dos ...").
commands=$(sed -nE 's/^(Usage:)? +tarvel ([a-z][a-z0-9]*)( .*|$)/\2/p' <<<"$help" | sort -u)
# Options: every -x or --word the help text shows.
options=$(grep -oE '(^|[][ (|,])--?[a-z][a-z-]*' <<<"$help" | sed -E 's/^[][ (|,]//' | sort -u)
[ -n "$commands" ] && [ -n "$options" ] || fail "found no commands or options in tarvel --help"

for word in $commands $options; do
    grep -qwF -- "$word" <<<"$text" || fail "the manual page does not mention '$word'"
    grep -qwF -- "$word" <<<"$batch" || fail "README's batch mode does not mention '$word'"
done

# Exit statuses: each number of the help's "Exit status:" line is an entry of EXIT STATUS.
statuses=$(sed -n 's/^Exit status: //p' <<<"$help" | grep -oE '(^|, )[0-9]+' | grep -oE '[0-9]+')
[ -n "$statuses" ] || fail "found no exit status in tarvel --help"
section=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text")
for status in $statuses; do
    grep -qE "^ +$status( |$)" <<<"$section" ||
        fail "the manual page's EXIT STATUS has no entry for $status"
    grep -qE "(^|[ :,])$status " <<<"$(grep -i 'exit status' "$readme")" ||
        fail "README's exit statuses do not give $status"
done

[ "$failures" -eq 0 ] || exit 1
echo "manual page: clean; it and README name $(wc -w <<<"$commands $options") commands and options and $(wc -w <<<"$statuses") exit statuses"
