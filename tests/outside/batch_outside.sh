#!/usr/bin/env bash
# Batch mode seen from outside the process: signals and SIGKILL at random moments of a large
# conversion and at a known point of it (into a folder and in place), the filter between two
# pipes, two processes writing one output name, resource limits (file size, address space,
# processes), a standard output that cannot be written, symbolic links at output paths, a low
# limit of open descriptors, a writer beside an in-place run and an ordinary user's in place.
# Each group prints one line; the script ends with status 1 when any check failed. A check
# judges what every outcome must hold, never how many runs met a moment: where a run must be
# met midway, the program is stopped (SIGSTOP) at a known point before the signal is sent.
#
# Usage: tests/outside/batch_outside.sh [GROUP...]
#   groups: signals in-place filter same-name file-size address-space processes stdout links
#           writer owner descriptors
#   (default: all)
# TARVEL=path picks the program (default build/ci/src/app/tarvel); a build under a sanitizer
# gets a smaller input, and the address-space group is left out (the sanitizer's shadow memory
# needs terabytes of it). OUTSIDE_SEED repeats the random kill delays of an earlier run;
# OUTSIDE_FAULTS sets how many faults a group shows (default 6).
# Temporary folders go under TMPDIR and are removed at the end.
set -euo pipefail
export LC_ALL=C
ulimit -c 0 # an abort under a limit must not leave core files behind
cd "$(dirname "$0")/../.."

tarvel=${TARVEL:-build/ci/src/app/tarvel}
[ -x "$tarvel" ] || {
    echo "outside: no program at $tarvel" >&2
    exit 2
}
tarvel=$(cd "$(dirname "$tarvel")" && pwd)/$(basename "$tarvel")
sanitizer=$(ldd "$tarvel" 2>/dev/null | grep -o 'lib[alt]san' | head -n 1 || true)
groups=("$@")
[ ${#groups[@]} -gt 0 ] ||
    groups=(signals in-place filter same-name file-size address-space processes stdout links writer
        owner descriptors)

seed=${OUTSIDE_SEED:-$$}
RANDOM=$seed
runs_per_signal=20
case $sanitizer in
libtsan) big_mib=16 ;; # the instrumented program converts some 30 MB a second
libasan) big_mib=96 ;;
*) big_mib=300 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-outside.XXXXXX")
chmod 755 "$work" # the process-limit group runs the program as another user
running=()
cleanup() {
    local pid
    for pid in "${running[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    for pid in "${running[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# --- Reporting: each group collects its faults and prints one line, with the first few faults.
all_failed=0
faults=()
fault() { faults+=("$*"); }
report() {
    local group=$1
    shift
    local summary="$*"
    if [ ${#faults[@]} -eq 0 ]; then
        echo "$group: ok: $summary"
        return
    fi
    all_failed=1
    echo "$group: FAILED (${#faults[@]} faults): $summary"
    local shown=0 line
    for line in "${faults[@]}"; do
        [ "$shown" -lt "${OUTSIDE_FAULTS:-6}" ] || {
            echo "    ..."
            break
        }
        echo "    $line"
        shown=$((shown + 1))
    done
    faults=()
}

# --- Helpers.
now_us() { printf -v "$1" '%s' "${EPOCHREALTIME/[.,]/}"; }
# random_below N: sets random to a number from 0 to N - 1 (N up to 2^30).
random_below() { random=$(((RANDOM * 32768 + RANDOM) % $1)); }
sleep_us() { sleep "$(printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)))"; }

# mixed_text FILE MIB SEED: MIB mebibytes of printable lines ending in CR LF, LF and a few lone
# CRs; one random mebibyte repeated, so that it takes a second at most.
mixed_text() {
    awk -v seed="$3" 'BEGIN {
        srand(seed)
        while (size < 1048576) {
            n = int(rand() * 90); line = ""
            for (i = 0; i < n; i++) line = line sprintf("%c", 32 + int(rand() * 95))
            r = rand(); end = r < 0.47 ? "\r\n" : r < 0.94 ? "\n" : "\r"
            printf "%s%s", line, end; size += n + length(end)
        }
    }' >"$work/block"
    local i
    for ((i = 0; i < $2; i++)); do cat "$work/block"; done >"$1"
}

# finish PID SECONDS: waits for PID to end, at most SECONDS, and sets status to its exit status.
# A process still running then is killed; status is "hung". The shell reaps a process as soon as
# it ends, so its /proc entry may be gone already. Standard error takes the shell's own note of
# a death by signal.
finish() {
    local pid=$1 start now state
    now_us start
    while :; do
        state=Z
        [ -r "/proc/$pid/stat" ] && { read -r _ _ state _ <"/proc/$pid/stat" || state=Z; }
        [ "$state" = Z ] && break
        now_us now
        if [ $((now - start)) -gt $(($2 * 1000000)) ]; then
            kill -9 "$pid" 2>/dev/null || true
            wait "$pid" || true
            forget "$pid"
            status=hung
            return
        fi
        sleep 0.005
    done
    status=0
    wait "$pid" || status=$?
    forget "$pid"
} 2>/dev/null

# forget PID: a process that was waited for; its number may be someone else's from now on.
forget() {
    local kept=() p
    for p in "${running[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
    running=("${kept[@]}")
}

# start_tarvel ERRFILE ARGS...: starts the program in the background with the default action for
# the signals a script's background job would otherwise ignore; sets pid.
start_tarvel() {
    local err=$1
    shift
    env --default-signal=INT,TERM,HUP "$tarvel" "$@" 2>"$err" &
    pid=$!
    running+=("$pid")
}

# only_entries FOLDER NAME...: succeeds when FOLDER holds exactly the NAMEs, hidden ones counted.
only_entries() {
    local folder=$1
    shift
    [ "$(cd "$folder" && ls -A | sort)" = "$(printf '%s\n' "$@" | sort)" ]
}

# same_bytes A B: sizes first, then the bytes.
same_bytes() {
    [ -f "$1" ] && [ ! -L "$1" ] && [ -f "$2" ] &&
        [ "$(stat -c %s "$1")" = "$(stat -c %s "$2")" ] && cmp -s "$1" "$2"
}

# listing FOLDER: its entries on one line, hidden ones too.
listing() { ls -A "$1" | tr '\n' ' '; }

# size_of FILE: its size in bytes, or "no" when there is no file.
size_of() { stat -c %s "$1" 2>/dev/null || echo no; }

# unexpected_lines ERRFILE: the lines of standard error other than the program's own. A
# sanitizer's notes ("==PID==Unable to get registers from thread ...", after a SIGKILL or at its
# leak check) are its own, not the program's; its error reports are not passed over.
unexpected_lines() {
    awk '/^tarvel: / { next } /^==[0-9]+==/ && !/ERROR/ { next } { print }' "$1" | head -n 2
}

# unix2dos_of FILE: the CR LF copy of a file of LF lines, made without the program.
unix2dos_of() { sed 's/$/\r/' "$1"; }

# repeated LINE KIB: LINE and its LF again and again, about KIB kibibytes of whole lines.
repeated() { (yes "$1" || true) | head -n $(($2 * 1024 / (${#1} + 1) + 1)); }

# lf_lines FILE KIB: about KIB kibibytes of short LF lines.
lf_lines() { repeated 'a line of text, ended by a lone LF' "$2" >"$1"; }

# task_states PID: the state letters of the process's threads, one a line.
task_states() {
    local stat line
    for stat in /proc/"$1"/task/*/stat; do
        { read -r line <"$stat"; } 2>/dev/null || continue
        line=${line##*) }
        echo "${line%% *}"
    done
}

# holds_temporary PID FOLDER NAME MAX: PID holds a temporary for NAME in FOLDER (an unnamed one,
# whose descriptor reads "FOLDER/#INODE (deleted)", or the hidden ".NAME.tarvel-...") with fewer
# than MAX bytes written to it.
holds_temporary() {
    local fd size
    while read -r fd; do
        size=$(stat -L -c %s "$fd" 2>/dev/null) || continue
        [ "$size" -lt "$4" ] && return 0
    done < <(find "/proc/$1/fd" -mindepth 1 \( -lname "$2/#* (deleted)" -o \
        -lname "$2/.$3.tarvel-*" \) 2>/dev/null)
    return 1
}

# stop_midway PID FOLDER NAME MAX: stops PID (SIGSTOP) at a moment when it holds a temporary for
# NAME in FOLDER with fewer than MAX bytes written, seen while all its threads are stopped, and
# leaves it stopped: a signal sent then lands early in the conversion once SIGCONT lets it go on.
# Fails when the process ended first, or in 20 s it was not seen so.
stop_midway() {
    local pid=$1 folder name=$3 max=$4 start now states
    folder=$(realpath "$2")
    now_us start
    while :; do
        now_us now
        [ $((now - start)) -lt 20000000 ] || return 1
        states=$(task_states "$pid")
        case $states in "" | *Z* | *X*) return 1 ;; esac
        holds_temporary "$pid" "$folder" "$name" "$max" || continue
        kill -STOP "$pid" 2>/dev/null || return 1
        while states=$(task_states "$pid") && [ -n "$states" ] &&
            [ -n "$(printf '%s\n' "$states" | grep -v '^[Tt]$')" ]; do
            case $states in *Z* | *X*) return 1 ;; esac
            now_us now
            [ $((now - start)) -lt 20000000 ] || return 1
        done
        [ -n "$states" ] || return 1
        holds_temporary "$pid" "$folder" "$name" "$max" && return 0
        kill -CONT "$pid" 2>/dev/null || return 1
    done
}

# start_midway RESET FOLDER NAME MAX ERRFILE ARGS...: runs RESET, starts the program with ARGS
# and stops it early in the conversion of NAME into FOLDER (stop_midway); sets pid. A start
# that ended before it was seen so (a look slower than the whole conversion) is followed by
# another, three at most; fails when none was seen midway.
start_midway() {
    local reset=$1 folder=$2 name=$3 max=$4 err=$5 attempt
    shift 5
    for ((attempt = 0; attempt < 3; attempt++)); do
        "$reset"
        start_tarvel "$err" "$@"
        stop_midway "$pid" "$folder" "$name" "$max" && return 0
        kill -CONT "$pid" 2>/dev/null || true
        finish "$pid" 20
    done
    return 1
}

want() {
    local group
    for group in "${groups[@]}"; do [ "$group" = "$1" ] && return 0; done
    return 1
}

# --- The large input, an old output of the same name, and the reference results.
in=$work/in
mkdir -p "$in" "$work/ref-unix2dos" "$work/ref-dos2unix"
big=$in/big.txt
old=$work/old.txt
repeated 'the old output, kept byte for byte until the new one is whole' 128 >"$old"
if want signals || want same-name || want in-place || want filter; then
    mixed_text "$big" "$big_mib" 1
    big_sum=$(cksum <"$big")
    declare -A took_us
    started=0 ended=0
    for direction in unix2dos dos2unix; do
        cp "$old" "$work/ref-$direction/big.txt"
        now_us started
        "$tarvel" "$direction" -q -o "$work/ref-$direction" "$big"
        now_us ended
        took_us[$direction]=$((ended - started))
    done
    echo "outside: $big_mib MiB input; one run takes ${took_us[unix2dos]} us (unix2dos)," \
        "${took_us[dos2unix]} us (dos2unix); seed $seed${sanitizer:+; built with $sanitizer}"
fi

# --- Signals and SIGKILL at random moments, and at a known point early in the conversion: the
# output name holds the old bytes or the whole new result, nothing else is left in the folder,
# a stopped run says so in its exit status. Where the file system has no unnamed temporary
# files, SIGKILL may leave a hidden one behind; where it has them, only a SIGKILL in the instant
# a whole new output replaces the old one may, never one early in the conversion.
signal_group() {
    local out=$work/out sig number run direction ref delay_us status took err fs unnamed=no note
    local interrupted finished old_kept new_kept hidden_left naming_instant midway
    err=$work/signal.err
    fs=$(stat -f -c %T "$work")
    case $fs in ext2/ext3 | tmpfs | xfs | btrfs) unnamed=yes ;; esac
    fresh_output() { rm -rf "$out" && mkdir "$out" && cp "$old" "$out/big.txt"; }
    # judge_signal_run WHEN: the outcome of a run signalled WHEN ("random" or "midway").
    judge_signal_run() {
        local kept left
        if same_bytes "$out/big.txt" "$old"; then
            kept=old
        elif same_bytes "$out/big.txt" "$ref"; then
            kept=new
        else
            kept=partial
            fault "$took: the output name holds $(size_of "$out/big.txt") bytes;" \
                "the old output has $(size_of "$old"), the new one $(size_of "$ref")"
        fi
        case $1:$status in
        random:0)
            finished=$((finished + 1))
            [ "$kept" != old ] || fault "$took: exit status 0, but the old output is left"
            ;;
        *:$((128 + number)))
            interrupted=$((interrupted + 1))
            case $kept in
            old) old_kept=$((old_kept + 1)) ;;
            new) new_kept=$((new_kept + 1)) ;;
            esac
            [ "$1" = random ] || [ "$kept" != new ] ||
                fault "$took: stopped early in the conversion, yet the new output stands"
            ;;
        random:*) fault "$took: exit status $status, not $((128 + number)) (or 0 when done first)" ;;
        *) fault "$took: exit status $status, not $((128 + number))" ;;
        esac
        left=$(cd "$out" && find . -mindepth 1 ! -name big.txt -printf '%f ')
        if [ -n "$left" ] && [ "$sig" = KILL ] && [ "$unnamed" = no ] &&
            [ -z "$(cd "$out" && find . -mindepth 1 ! -name big.txt ! -name '.*')" ]; then
            hidden_left=$((hidden_left + 1))
        elif [ -n "$left" ] && [ "$1" = random ] && [ "$sig" = KILL ] && [ "$kept" = old ] &&
            [ "$(cd "$out" && find . -mindepth 1 ! -name big.txt | wc -l)" -eq 1 ] &&
            same_bytes "$out/${left% }" "$ref"; then
            # A new output replacing an old one has a hidden name for the fraction of a
            # millisecond between its link and its rename: a SIGKILL just then leaves it,
            # whole. A partial or second leftover is a fault.
            naming_instant=$((naming_instant + 1))
        elif [ -n "$left" ]; then
            fault "$took: left in the output folder: $left"
        fi
        [ -z "$(unexpected_lines "$err")" ] ||
            fault "$took: standard error: $(unexpected_lines "$err" | tr '\n' ' ')"
        [ "$1" = random ] || [ "$sig" = KILL ] || grep -q "^tarvel: big.txt: stopped by SIG$sig" "$err" ||
            fault "$took: no line 'tarvel: big.txt: stopped by SIG$sig' on standard error"
        [ "$(cksum <"$big")" = "$big_sum" ] || fault "$took: the input changed"
    }
    for sig in INT TERM HUP KILL; do
        number=$(kill -l "$sig")
        interrupted=0 finished=0 old_kept=0 new_kept=0 hidden_left=0 naming_instant=0
        # At random moments: whatever moment a run met, its outcome must be one of the above.
        for ((run = 0; run < runs_per_signal; run++)); do
            direction=$([ $((run % 2)) -eq 0 ] && echo unix2dos || echo dos2unix)
            ref=$work/ref-$direction/big.txt
            fresh_output
            random_below "${took_us[$direction]}"
            delay_us=$random
            start_tarvel "$err" "$direction" -q -o "$out" "$big"
            sleep_us "$delay_us"
            kill -s "$sig" "$pid" 2>/dev/null || true
            finish "$pid" 20
            took="SIG$sig run $run ($direction, after $delay_us us)"
            judge_signal_run random
        done
        # At a known point: stopped while its temporary holds less than half the new output,
        # signalled, then let go on. It must stop, keep the old output and leave nothing.
        midway=0
        for direction in unix2dos dos2unix; do
            ref=$work/ref-$direction/big.txt
            took="SIG$sig midway ($direction)"
            if ! start_midway fresh_output "$out" big.txt $(($(stat -c %s "$ref") / 2)) "$err" \
                "$direction" -q -o "$out" "$big"; then
                fault "$took: the program was never seen early in the conversion"
                continue
            fi
            kill -s "$sig" "$pid" 2>/dev/null || true
            kill -CONT "$pid" 2>/dev/null || true
            finish "$pid" 20
            judge_signal_run midway
            midway=$((midway + 1))
        done
        note=
        [ "$hidden_left" -eq 0 ] || note="; $hidden_left left a hidden file on $fs"
        [ "$naming_instant" -eq 0 ] ||
            note="$note; $naming_instant killed while naming left the whole copy hidden"
        report "signals SIG$sig" "$run runs at random moments and $midway stopped midway:" \
            "$interrupted interrupted ($old_kept kept the old output, $new_kept had placed the" \
            "new one), $finished done before the signal$note"
    done
}

# --- In place: SIGTERM and SIGKILL at random moments of replacing a large file by its converted
# copy, and at a known point early in the conversion. The file holds its old bytes or the whole
# new ones, nothing else is left beside it but, after SIGKILL, the whole copy under its hidden
# name in the instant of the rename (or a hidden temporary where the file system has no unnamed
# ones), and the exit status says which.
in_place_group() {
    local folder=$work/in-place file sig number run delay_us status took runs=10 midway half
    local interrupted finished old_kept new_kept hidden_left note err=$work/in-place.err
    local ref=$work/ref-unix2dos/big.txt
    file=$folder/big.txt
    half=$(($(stat -c %s "$ref") / 2))
    fresh_file() { rm -rf "$folder" && mkdir "$folder" && cp "$big" "$file"; }
    # judge_in_place_run WHEN: the outcome of a run signalled WHEN ("random" or "midway").
    judge_in_place_run() {
        local kept left
        if same_bytes "$file" "$big"; then
            kept=old
        elif same_bytes "$file" "$ref"; then
            kept=new
        else
            kept=partial
            fault "$took: the file holds $(size_of "$file") bytes; it had" \
                "$(size_of "$big"), its converted copy has $(size_of "$ref")"
        fi
        case $1:$status in
        random:0)
            finished=$((finished + 1))
            [ "$kept" = new ] || fault "$took: exit status 0, but the file is not converted"
            ;;
        *:$((128 + number)))
            interrupted=$((interrupted + 1))
            case $kept in
            old) old_kept=$((old_kept + 1)) ;;
            new) new_kept=$((new_kept + 1)) ;;
            esac
            [ "$1" = random ] || [ "$kept" != new ] ||
                fault "$took: stopped early in the conversion, yet the file was replaced"
            ;;
        random:*) fault "$took: exit status $status, not $((128 + number)) (or 0 when done first)" ;;
        *) fault "$took: exit status $status, not $((128 + number))" ;;
        esac
        left=$(cd "$folder" && find . -mindepth 1 ! -name big.txt -printf '%f ')
        if [ -n "$left" ] && [ "$sig" = KILL ] &&
            [ -z "$(cd "$folder" && find . -mindepth 1 ! -name big.txt ! -name '.*')" ]; then
            hidden_left=$((hidden_left + 1))
        elif [ -n "$left" ]; then
            fault "$took: left beside the file: $left"
        fi
        [ -z "$(unexpected_lines "$err")" ] ||
            fault "$took: standard error: $(unexpected_lines "$err" | tr '\n' ' ')"
    }
    for sig in TERM KILL; do
        number=$(kill -l "$sig")
        interrupted=0 finished=0 old_kept=0 new_kept=0 hidden_left=0
        for ((run = 0; run < runs; run++)); do
            fresh_file
            random_below "${took_us[unix2dos]}"
            delay_us=$random
            start_tarvel "$err" unix2dos -q -i "$file"
            sleep_us "$delay_us"
            kill -s "$sig" "$pid" 2>/dev/null || true
            finish "$pid" 20
            took="SIG$sig run $run (after $delay_us us)"
            judge_in_place_run random
        done
        midway=0
        took="SIG$sig midway"
        if start_midway fresh_file "$folder" big.txt "$half" "$err" unix2dos -q -i "$file"; then
            kill -s "$sig" "$pid" 2>/dev/null || true
            kill -CONT "$pid" 2>/dev/null || true
            finish "$pid" 20
            judge_in_place_run midway
            midway=1
        else
            fault "$took: the program was never seen early in the conversion"
        fi
        note=
        [ "$hidden_left" -eq 0 ] || note="; $hidden_left left a hidden file"
        report "in place SIG$sig" "$run runs at random moments and $midway stopped midway:" \
            "$interrupted interrupted ($old_kept left the file as it was, $new_kept had" \
            "replaced it), $finished done before the signal$note"
    done
}

# --- As a filter between two pipes: the large input fed in pieces by one process, the result
# compared as it comes out by another; the bytes are the file conversion's.
filter_group() {
    local direction status
    for direction in unix2dos dos2unix; do
        status=0
        cat "$big" | "$tarvel" "$direction" | cmp -s - "$work/ref-$direction/big.txt" || status=$?
        [ "$status" = 0 ] || fault "$direction: the filter's output differs from the file's"
    done
    report "filter" "$big_mib MiB through a pipe on either side, both directions"
}

# --- Two processes converting different inputs into one output name at once, started a random
# moment apart, with and without an old output there: the name ends up with one whole result.
same_name_group() {
    local rounds=8 round other=$work/in2 out=$work/same ref_other status_a status_b err_a err_b
    local winner wins_a=0 wins_b=0 gap_us pid_a pid_b side st err
    mkdir -p "$other" "$work/ref-other"
    mixed_text "$other/big.txt" $((big_mib * 3 / 4)) 2
    "$tarvel" unix2dos -q -o "$work/ref-other" "$other/big.txt"
    ref_other=$work/ref-other/big.txt
    err_a=$work/same-a.err err_b=$work/same-b.err
    for ((round = 0; round < rounds; round++)); do
        rm -rf "$out" && mkdir "$out"
        [ $((round % 2)) -eq 0 ] || cp "$old" "$out/big.txt"
        random_below $((took_us[unix2dos] / 2 + 1))
        gap_us=$random
        # Either process may start first.
        if [ $((round % 4)) -lt 2 ]; then
            start_tarvel "$err_a" unix2dos -q -o "$out" "$big"
            pid_a=$pid
            sleep_us "$gap_us"
            start_tarvel "$err_b" unix2dos -q -o "$out" "$other/big.txt"
            pid_b=$pid
        else
            start_tarvel "$err_b" unix2dos -q -o "$out" "$other/big.txt"
            pid_b=$pid
            sleep_us "$gap_us"
            start_tarvel "$err_a" unix2dos -q -o "$out" "$big"
            pid_a=$pid
        fi
        finish "$pid_a" 60
        status_a=$status
        finish "$pid_b" 60
        status_b=$status
        winner=none
        if same_bytes "$out/big.txt" "$work/ref-unix2dos/big.txt"; then
            winner=a wins_a=$((wins_a + 1))
        elif same_bytes "$out/big.txt" "$ref_other"; then
            winner=b wins_b=$((wins_b + 1))
        else
            fault "round $round: the output ($(size_of "$out/big.txt")" \
                "bytes) is neither whole result"
        fi
        # A process that gave up must say why; the one whose result stands must have succeeded.
        for side in a b; do
            st=$([ "$side" = a ] && echo "$status_a" || echo "$status_b")
            err=$([ "$side" = a ] && echo "$err_a" || echo "$err_b")
            case $st in
            0) ;;
            1) grep -q '^tarvel: big.txt: ' "$err" ||
                fault "round $round: process $side ended with 1 and no line for big.txt" ;;
            *) fault "round $round: process $side ended with status $st" ;;
            esac
            [ "$winner" != "$side" ] || [ "$st" = 0 ] ||
                fault "round $round: the result of process $side stands, but it ended with $st"
        done
        only_entries "$out" big.txt ||
            fault "round $round: left in the output folder: $(listing "$out")"
    done
    report "same output name" "$rounds rounds of two processes: the first input's result stood" \
        "$wins_a times, the second's $wins_b times"
}

# --- A file-size limit below one output: that file fails with "File too large", the others
# are converted, and the big one leaves no partial output (an old one stays as it was).
file_size_group() {
    local src=$work/fsize-in out=$work/fsize-out status err=$work/fsize.err name
    mkdir -p "$src" "$out"
    lf_lines "$src/a-small.txt" 16
    lf_lines "$src/b-too-big.txt" 4096
    lf_lines "$src/c-small.txt" 32
    lf_lines "$src/d-too-big-old.txt" 4096
    cp "$old" "$out/d-too-big-old.txt"
    for name in a-small.txt c-small.txt; do unix2dos_of "$src/$name" >"$work/fsize-$name"; done
    status=0
    # The outer redirection takes the shell's own note of a death by signal.
    {
        (
            ulimit -f 1024 # KiB: a quarter of each big output
            exec env --default-signal=XFSZ "$tarvel" unix2dos -q -o "$out" "$src"/*.txt
        ) 2>"$err"
    } 2>/dev/null || status=$?
    [ "$status" = 1 ] || fault "exit status $status, not 1 (153 is death by SIGXFSZ)"
    for name in b-too-big.txt d-too-big-old.txt; do
        grep -q "^tarvel: $name: .*File too large" "$err" ||
            fault "no line 'tarvel: $name: ... File too large' on standard error"
    done
    for name in a-small.txt c-small.txt; do
        same_bytes "$out/$name" "$work/fsize-$name" || fault "$name was not converted"
    done
    [ ! -e "$out/b-too-big.txt" ] ||
        fault "b-too-big.txt left $(stat -c %s "$out/b-too-big.txt") bytes behind"
    same_bytes "$out/d-too-big-old.txt" "$old" ||
        fault "the old output of d-too-big-old.txt was not kept"
    only_entries "$out" a-small.txt c-small.txt d-too-big-old.txt ||
        fault "the output folder holds: $(listing "$out")"
    [ -z "$(unexpected_lines "$err")" ] ||
        fault "standard error: $(unexpected_lines "$err" | tr '\n' ' ')"
    report "file-size limit" "ulimit -f 1024 (KiB) with two 4 MiB outputs among four files"
}

# --- An address-space limit just above what the program needs to start: large buffers or
# threads cannot be had. Each file is converted whole, or fails with a line of its own; never an
# abort, never a cut output.
address_space_group() {
    if [ -n "$sanitizer" ]; then
        echo "address-space limit: skipped ($sanitizer reserves terabytes of address space)"
        return
    fi
    local src=$work/vm-in out=$work/vm-out err=$work/vm.err low=1024 high=4194304 mid status
    local limit whole=0 partly=0 name left
    mkdir -p "$src"
    lf_lines "$src/a-small.txt" 8
    lf_lines "$src/b-large.txt" 24576
    lf_lines "$src/c-small.txt" 8
    for name in a-small.txt b-large.txt c-small.txt; do
        unix2dos_of "$src/$name" >"$work/vm-$name"
    done
    # The least limit (KiB) at which the program starts at all.
    while [ $((high - low)) -gt 256 ]; do
        mid=$(((low + high) / 2))
        # (Below it the C++ runtime aborts before main; the shell's note of that is dropped.)
        if { (ulimit -v "$mid" && exec "$tarvel" --version) >/dev/null 2>&1; } 2>/dev/null; then
            high=$mid
        else
            low=$mid
        fi
    done
    for ((limit = high; limit <= high + 65536; limit += 1024)); do
        rm -rf "$out" && mkdir "$out"
        status=0
        { (ulimit -v "$limit" && exec "$tarvel" unix2dos -q -o "$out" "$src"/*.txt) 2>"$err"; } \
            2>/dev/null || status=$?
        local failed_here=0
        for name in a-small.txt b-large.txt c-small.txt; do
            if [ -e "$out/$name" ]; then
                same_bytes "$out/$name" "$work/vm-$name" ||
                    fault "-v $limit: $name is cut ($(size_of "$out/$name") of" \
                        "$(size_of "$work/vm-$name") bytes)"
            else
                failed_here=1
                # A line for the file, or one about the run as a whole, naming none of them.
                grep -q "^tarvel: $name: " "$err" ||
                    grep '^tarvel: ' "$err" | grep -qv -e '^tarvel: a-small.txt: ' \
                        -e '^tarvel: b-large.txt: ' -e '^tarvel: c-small.txt: ' ||
                    fault "-v $limit: $name is missing without a line on standard error"
            fi
        done
        case $status in
        0) [ "$failed_here" = 0 ] || fault "-v $limit: exit status 0 with a file missing" ;;
        1) [ "$failed_here" = 1 ] || fault "-v $limit: exit status 1 with every file converted" ;;
        *) fault "-v $limit: exit status $status ($(head -c 80 "$err" | tr '\n' ' '))" ;;
        esac
        [ -z "$(unexpected_lines "$err")" ] ||
            fault "-v $limit: standard error: $(unexpected_lines "$err" | tr '\n' ' ')"
        left=$(cd "$out" && find . -mindepth 1 ! -name a-small.txt ! -name b-large.txt \
            ! -name c-small.txt -printf '%f ')
        [ -z "$left" ] || fault "-v $limit: left in the output folder: $left"
        if [ "$status" = 0 ]; then whole=$((whole + 1)); else partly=$((partly + 1)); fi
        [ "$status" != 0 ] || [ "$failed_here" != 0 ] || break # from here on there is enough
    done
    report "address-space limit" "the program starts from ulimit -v $high; $partly limits" \
        "failed some file or the run, then $whole converted everything"
}

# --- No thread can be started (a process limit of one, as an ordinary user, since root is
# exempt): every file is still converted.
processes_group() {
    local src=$work/np-in out=$work/np-out err=$work/np.err status name as_user=()
    mkdir -p "$src" "$out"
    chmod 755 "$src"
    chmod 777 "$out"
    lf_lines "$src/a-small.txt" 8
    lf_lines "$src/b-large.txt" 49152
    lf_lines "$src/c-small.txt" 8
    chmod 644 "$src"/*.txt
    for name in a-small.txt b-large.txt c-small.txt; do
        unix2dos_of "$src/$name" >"$work/np-$name"
    done
    [ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    # The other user may not reach the build's folder (a clone in a 0700 temporary folder): it
    # runs a copy of the program from the work folder, which it may enter.
    local program=$tarvel
    if [ ${#as_user[@]} -gt 0 ]; then
        program=$work/np-tarvel
        cp "$tarvel" "$program"
        chmod 755 "$program"
    fi
    if "${as_user[@]}" prlimit --nproc=1 -- sh -c 'true & wait' 2>/dev/null; then
        fault "a process limit of one does not stop a fork here; nothing was checked"
        report "process limit" "not checked"
        return
    fi
    # LeakSanitizer needs a thread of its own to look for leaks at exit, which this limit denies.
    local sanitizer_options=()
    [ "$sanitizer" != libasan ] || sanitizer_options=(env "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0")
    status=0
    {
        "${as_user[@]}" prlimit --nproc=1 -- "${sanitizer_options[@]}" "$program" unix2dos -q \
            -o "$out" "$src"/*.txt 2>"$err"
    } 2>/dev/null || status=$?
    [ "$status" = 0 ] || fault "exit status $status ($(head -c 120 "$err" | tr '\n' ' '))"
    for name in a-small.txt b-large.txt c-small.txt; do
        same_bytes "$out/$name" "$work/np-$name" || fault "$name was not converted whole"
    done
    only_entries "$out" a-small.txt b-large.txt c-small.txt ||
        fault "the output folder holds: $(listing "$out")"
    report "process limit" "prlimit --nproc=1${as_user:+ as nobody}: three files, one of 48 MiB"
}

# --- A standard output that cannot be written is an error with a message.
stdout_group() {
    local out=$work/full-out err=$work/full.err status command
    mkdir -p "$out"
    lf_lines "$work/small.txt" 4
    local -a commands=("info $work/small.txt" "unix2dos -o $out $work/small.txt")
    for command in "${commands[@]}"; do
        status=0
        # shellcheck disable=SC2086 # the command's words
        "$tarvel" $command >/dev/full 2>"$err" || status=$?
        [ "$status" = 1 ] || fault "tarvel ${command%% *} > /dev/full: exit status $status, not 1"
        grep -q '^tarvel: ' "$err" || fault "tarvel ${command%% *} > /dev/full: no message"
    done
    # check's 1 says that files would change: a list that was lost is trouble, 2.
    printf 'a\r\nb\n' >"$work/mixed.txt"
    status=0
    "$tarvel" check "$work/mixed.txt" >/dev/full 2>"$err" || status=$?
    [ "$status" = 2 ] || fault "tarvel check > /dev/full: exit status $status, not 2"
    grep -q '^tarvel: ' "$err" || fault "tarvel check > /dev/full: no message"
    report "standard output full" "tarvel info, unix2dos and check into /dev/full"
}

# --- A symbolic link standing at an output path is replaced by the new file; where it points,
# nothing is written or made.
links_group() {
    local src=$work/ln-in out=$work/ln-out away=$work/ln-away status err=$work/ln.err name
    mkdir -p "$src" "$out" "$away/folder"
    for name in to-file.txt dangling.txt to-folder.txt; do
        lf_lines "$src/$name" 2
        unix2dos_of "$src/$name" >"$work/ln-$name"
    done
    printf 'the link target, which must stay\n' >"$away/target.txt"
    cp "$away/target.txt" "$work/ln-target-before"
    ln -s "$away/target.txt" "$out/to-file.txt"
    ln -s "$away/missing.txt" "$out/dangling.txt"
    ln -s "$away/folder" "$out/to-folder.txt"
    status=0
    "$tarvel" unix2dos -q -o "$out" "$src"/*.txt 2>"$err" || status=$?
    [ "$status" = 0 ] || fault "exit status $status ($(head -c 120 "$err" | tr '\n' ' '))"
    for name in to-file.txt dangling.txt to-folder.txt; do
        [ -f "$out/$name" ] && [ ! -L "$out/$name" ] || fault "$name is not a plain file now"
        cmp -s "$out/$name" "$work/ln-$name" 2>/dev/null ||
            fault "$name does not hold the new result"
    done
    cmp -s "$away/target.txt" "$work/ln-target-before" || fault "the target of to-file.txt changed"
    [ ! -e "$away/missing.txt" ] || fault "the dangling link's target was created"
    only_entries "$away" target.txt folder || fault "next to the targets: $(listing "$away")"
    [ -z "$(ls -A "$away/folder")" ] ||
        fault "written into the linked folder: $(listing "$away/folder")"
    report "symbolic links" "links to a file, to nothing and to a folder at three output paths"
}

# --- In place beside a real writer: a program appends numbered lines as fast as it can (each by
# a fresh open, as `>>` does) while files are converted in place, one file and four with
# -j 4. Whatever the run met, no appended line is lost: each file is its old bytes or their
# conversion, followed by every line appended, in order; a file it left says so on stderr.
writer_group() {
    local folder=$work/writer err=$work/writer.err log status name files runs=3 run left=0
    local original converted written prefix
    mkdir -p "$folder"
    for ((run = 0; run < runs; run++)); do
        for jobs in 1 4; do
            rm -rf "$folder" && mkdir "$folder"
            files=()
            for ((i = 0; i < jobs; i++)); do
                name=$folder/f$i.txt
                mixed_text "$name" $((big_mib > 64 ? 32 : 8)) $((run * 10 + i))
                files+=("$name")
            done
            original=$work/writer-original && cp "${files[-1]}" "$original"
            converted=$work/writer-converted && "$tarvel" dos2unix <"$original" >"$converted"
            log=$work/writer.log
            : >"$log"
            rm -f "$work/writer.stop"
            # The writer ends at the end of a round, asked by a file: a kill could land between
            # its two appends and leave the log a line short.
            (
                n=0
                while [ ! -e "$work/writer.stop" ]; do
                    n=$((n + 1))
                    printf 'appended line %d\r\n' "$n" >>"${files[-1]}"
                    printf 'appended line %d\r\n' "$n" >>"$log"
                done
            ) &
            local writer=$!
            running+=("$writer")
            status=0
            "$tarvel" dos2unix -q -j "$jobs" -i "${files[@]}" 2>"$err" || status=$?
            : >"$work/writer.stop"
            wait "$writer" 2>/dev/null || true
            forget "$writer"
            written=$(stat -c %s "$log")
            prefix=$(($(stat -c %s "${files[-1]}") - written))
            if [ "$prefix" -lt 0 ]; then
                fault "run $run, -j $jobs: the file is shorter than the lines appended to it"
            elif ! cmp -s <(tail -c "$written" "${files[-1]}") "$log"; then
                fault "run $run, -j $jobs: appended lines were lost or changed (status $status)"
            elif cmp -s <(head -c "$prefix" "${files[-1]}") "$original"; then
                left=$((left + 1))
                grep -q 'changed while being converted; left as it was' "$err" ||
                    fault "run $run, -j $jobs: the file was left as it was without a word"
            elif ! cmp -s <(head -c "$prefix" "${files[-1]}") "$converted"; then
                fault "run $run, -j $jobs: before the appended lines the file is neither old nor converted"
            fi
            [ -z "$(unexpected_lines "$err")" ] || fault "run $run: stderr: $(unexpected_lines "$err")"
            [ -z "$(cd "$folder" && find . -mindepth 1 -name '.*')" ] ||
                fault "run $run, -j $jobs: left behind: $(listing "$folder")"
        done
    done
    report "in place beside a writer" "$((runs * 2)) runs; $left left to the writer, the rest converted; no appended line lost"
}

# --- In place as an ordinary user: the set-ID bits of the user's own file survive (the mode is
# set after the last write, which would clear them), and a file of a group the user is not in is
# refused when the group may read it (the copy would hand it to the user's group), kept as it was.
owner_group() {
    local folder=$work/owner err=$work/owner.err status program=$tarvel as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        program=$work/owner-tarvel
        cp "$tarvel" "$program" && chmod 755 "$program"
    fi
    rm -rf "$folder" && mkdir "$folder"
    printf 'a\r\nb\r\n' >"$folder/setid.txt"
    printf 'a\r\nb\r\n' >"$folder/other-group.txt"
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody:nogroup "$folder" "$folder/setid.txt"
        chown nobody:daemon "$folder/other-group.txt"
    fi
    chmod 6755 "$folder/setid.txt"
    chmod 640 "$folder/other-group.txt"
    local before
    before=$(stat -c '%a %U %G' "$folder/other-group.txt")
    status=0
    "${as_user[@]}" "$program" dos2unix -q -i "$folder/setid.txt" 2>"$err" || status=$?
    [ "$status" = 0 ] || fault "set-ID file: exit status $status ($(head -c 120 "$err"))"
    [ "$(cat "$folder/setid.txt")" = "$(printf 'a\nb')" ] || fault "the set-ID file is not converted"
    [ "$(stat -c %a "$folder/setid.txt")" = 6755 ] ||
        fault "the set-ID file's mode is $(stat -c %a "$folder/setid.txt"), not 6755"
    if [ "$(id -u)" -eq 0 ]; then
        status=0
        "${as_user[@]}" "$program" dos2unix -q -i "$folder/other-group.txt" 2>"$err" || status=$?
        [ "$status" = 1 ] || fault "a file of another group: exit status $status, not 1"
        grep -q 'let others at it; it is left as it is' "$err" ||
            fault "a file of another group: $(head -c 160 "$err")"
        [ "$(stat -c '%a %U %G' "$folder/other-group.txt")" = "$before" ] ||
            fault "a file of another group is now $(stat -c '%a %U %G' "$folder/other-group.txt")"
        [ "$(cat "$folder/other-group.txt")" = "$(printf 'a\r\nb\r')" ] ||
            fault "a file of another group was rewritten"
    fi
    only_entries "$folder" setid.txt other-group.txt || fault "left behind: $(listing "$folder")"
    report "in place as an ordinary user" "set-ID bits kept; a file of another group refused"
}

# In place, the copies that wait for their group's sync fit the limit, so a low limit converts
# every file, as a high one does.
in_place_descriptors() {
    local folder=$work/descriptors err=$work/descriptors.err status i limit
    for limit in 16 20 64; do
        rm -rf "$folder" && mkdir "$folder"
        for ((i = 0; i < 300; i++)); do printf 'line %d\r\n' "$i" >"$folder/f$i.txt"; done
        status=0
        prlimit --nofile="$limit" -- "$tarvel" dos2unix -q -i "$folder"/*.txt 2>"$err" || status=$?
        [ "$status" = 0 ] || fault "ulimit -n $limit: exit status $status ($(head -c 120 "$err"))"
        [ -z "$(grep -l $'\r' "$folder"/*.txt | head -n 1)" ] ||
            fault "ulimit -n $limit: some files are not converted"
    done
}

# --- A low limit of open descriptors changes the time only: side by side, the same copies, lines
# and status as one file after the other under the same limit.
descriptors_group() {
    if [ "$sanitizer" = libasan ]; then
        echo "descriptor limit: skipped (the sanitizer opens pipes of its own from every thread)"
        return
    fi
    local src=$work/fd-in limit jobs status one_status i checked="" copies
    mkdir -p "$src"
    for ((i = 0; i < 300; i++)); do printf 'line %d\r\nand\n' "$i" >"$src/f$i.txt"; done
    printf 'a\0b\n' >"$src/binary.dat"
    for limit in 32:-j32 20:; do
        jobs=${limit#*:}
        limit=${limit%%:*}
        rm -rf "$work/fd-one" "$work/fd-side"
        mkdir "$work/fd-one" "$work/fd-side"
        one_status=0
        (ulimit -n "$limit" && exec "$tarvel" unix2dos -q -j 1 -o "$work/fd-one" "$src"/* \
            "$src/missing.txt") 2>"$work/fd-one.err" || one_status=$?
        status=0
        # shellcheck disable=SC2086 # no -j: the default jobs
        (ulimit -n "$limit" && exec "$tarvel" unix2dos -q $jobs -o "$work/fd-side" "$src"/* \
            "$src/missing.txt") 2>"$work/fd-side.err" || status=$?
        checked+="${checked:+; }ulimit -n $limit ${jobs:-and the default jobs}"
        copies=("$work/fd-one"/*)
        [ "$one_status" = 1 ] || fault "ulimit -n $limit: -j 1 gave exit status $one_status, not 1"
        [ ${#copies[@]} = 301 ] || fault "ulimit -n $limit: -j 1 made ${#copies[@]} of 301 copies"
        [ "$status" = "$one_status" ] ||
            fault "ulimit -n $limit ${jobs:-}: exit status $status, -j 1 gave $one_status"
        cmp -s "$work/fd-one.err" "$work/fd-side.err" ||
            fault "ulimit -n $limit ${jobs:-}: standard error: $(head -c 120 "$work/fd-side.err" |
                tr '\n' ' ')"
        diff -r "$work/fd-one" "$work/fd-side" >/dev/null ||
            fault "ulimit -n $limit ${jobs:-}: the copies differ from those of -j 1"
    done
    in_place_descriptors
    report "descriptor limit" "300 files against -j 1: $checked; 300 files in place under ulimit -n 16, 20 and 64"
}

if want signals; then signal_group; fi
if want in-place; then in_place_group; fi
if want filter; then filter_group; fi
if want same-name; then same_name_group; fi
if want file-size; then file_size_group; fi
if want address-space; then address_space_group; fi
if want processes; then processes_group; fi
if want stdout; then stdout_group; fi
if want links; then links_group; fi
if want writer; then writer_group; fi
if want owner; then owner_group; fi
if want descriptors; then descriptors_group; fi
exit "$all_failed"
