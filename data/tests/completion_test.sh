#!/usr/bin/env bash
# Checks tarvel's bash completion: the candidates offered for typed command lines, in a folder
# that holds two files and two folders (one with a space in its name).
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
export LC_ALL=C

completion=$(realpath "$1")
helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || { echo "no $helpers: install bash-completion (scripts/install-deps.sh)"; exit 1; }
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir 'out dir' sub
touch notes.txt -- -dash.txt

failures=0
# expect WORD... gives CANDIDATE...: completes the last WORD of the command line made of the WORDs,
# split as readline splits it ("--output=s" is three words, "--output=" two), and compares the
# sorted candidates.
expect() {
    local words=()
    while [ "$1" != gives ]; do words+=("$1"); shift; done
    shift
    local wanted
    wanted=$(IFS='|' && echo "$*")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    # The typed line: words apart, but "=" joined to its neighbours.
    local word previous=''
    COMP_LINE=''
    for word in "${words[@]}"; do
        if [ -z "$COMP_LINE" ]; then
            COMP_LINE=$word
        elif [ "$word" = = ] || [ "$previous" = = ]; then
            COMP_LINE+=$word
        else
            COMP_LINE+=" $word"
        fi
        previous=$word
    done
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tarvel tarvel "${words[-1]}" "${words[-2]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]+"${COMPREPLY[@]}"}" | sed '/^$/d' | sort | paste -sd '|')
    if [ "$got" != "$wanted" ]; then
        echo "FAILED: '${words[*]}': wanted [$wanted], got [$got]"
        failures=$((failures + 1))
    fi
}

expect tarvel '' gives --help --version -h check dos2unix fix info unix2dos
expect tarvel c gives check
expect tarvel check --e gives --encoding --eol --exclude
expect tarvel fix --eol '' gives crlf lf
expect tarvel check --eol = c gives crlf
expect tarvel info --p gives --porcelain
expect tarvel u gives unix2dos
expect tarvel unix2dos - gives -- --add-eol --encoding --exclude --files-from --force --help --in-place --include --jobs --keep-date --no-ignore --no-sync --null --output --quiet --recursive --verbose -0 -h -i -j -k -o -q -r -v
expect tarvel dos2unix --k gives --keep-date
expect tarvel unix2dos --a gives --add-eol
expect tarvel dos2unix --files-from '' gives -dash.txt notes.txt 'out dir' sub
expect tarvel dos2unix --files-from = n gives notes.txt
expect tarvel unix2dos --files-from notes.txt -i '' gives -dash.txt notes.txt 'out dir' sub
expect tarvel dos2unix --r gives --recursive
expect tarvel dos2unix --j gives --jobs
# A machine of eight processors: its count is one of the usual counts, offered once.
nproc() { echo 8; }
expect tarvel unix2dos -j 8 gives 8
expect tarvel unix2dos -j '' gives 1 2 4 8
nproc() { echo 12; }
expect tarvel unix2dos -j 1 gives 1 12
unset -f nproc
expect tarvel dos2unix --i gives --in-place --include
expect tarvel unix2dos -i '' gives -dash.txt notes.txt 'out dir' sub
expect tarvel dos2unix --q gives --quiet
expect tarvel unix2dos -o '' gives 'out dir' sub
expect tarvel unix2dos -o o gives 'out dir'
expect tarvel dos2unix --output '' gives 'out dir' sub
expect tarvel dos2unix --output = gives 'out dir' sub
expect tarvel dos2unix --output = s gives sub
expect tarvel unix2dos -o sub '' gives -dash.txt notes.txt 'out dir' sub
expect tarvel unix2dos -q n gives notes.txt
expect tarvel unix2dos -- -d gives -dash.txt
expect tarvel unix2dos -- -o '' gives -dash.txt notes.txt 'out dir' sub
expect tarvel dos2unix --e gives --encoding --exclude
expect tarvel unix2dos --encoding '' gives utf-16be utf-16le utf-32be utf-32le
expect tarvel info --encoding = utf-32 gives utf-32be utf-32le
expect tarvel dos2unix --encoding utf-16le '' gives -dash.txt notes.txt 'out dir' sub
expect tarvel info - gives -- --encoding --exclude --help --include --no-ignore --null --porcelain --recursive --verbose -0 -h -r -v
expect tarvel info '' gives -dash.txt notes.txt 'out dir' sub
expect tarvel info -o '' gives -dash.txt notes.txt 'out dir' sub
expect tarvel --version '' gives
expect tarvel nonsense '' gives

[ "$failures" -eq 0 ] || exit 1
echo "completion: every case passed"
