#!/usr/bin/env bash
# What converting in place costs: one large CR LF text file and a folder of many small ones,
# each converted by `tarvel dos2unix -i` (its copies synced to the disk before they replace the
# files, and with --no-sync), next to the plain replacement `cp F F.tmp && mv F.tmp F` (with and
# without `sync F.tmp` before the mv), Debian's `dos2unix` (in place by default) and
# `sed -i 's/\r$//'`. Every run starts from a fresh copy of the input (not timed); the figure is
# the best of RUNS and the ratio is to the plain replacement without a sync.
# Environment: SCALE (size factor, default 1: 1 GiB and 10,000 files of 4 KiB), RUNS (default 3),
# TARVEL (the program; default build/release/src/app/tarvel, built when missing), BENCH_DIR
# (parent of the work folder, default /tmp), PEERS=0 skips dos2unix and sed.
set -euo pipefail
cd "$(dirname "$0")/.."

scale=${SCALE:-1}
runs=${RUNS:-3}
tarvel=${TARVEL:-build/release/src/app/tarvel}
if [ ! -x "$tarvel" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)" --target tarvel >/dev/null
fi
tarvel=$(realpath "$tarvel")
work=$(mktemp -d "${BENCH_DIR:-/tmp}/tarvel-in-place.XXXXXX")
trap 'rm -rf "$work"' EXIT

mib=$(awk -v s="$scale" 'BEGIN { m = int(1024 * s); print m < 1 ? 1 : m }')
files=$(awk -v s="$scale" 'BEGIN { n = int(10000 * s); print n < 10 ? 10 : n }')

# The large file: lines of 20-120 printable characters ending in CR LF, one random mebibyte
# repeated.
awk 'BEGIN { srand(7); while (size < 1048576) { n = 20 + int(rand() * 100); line = "";
      for (i = 0; i < n; i++) line = line sprintf("%c", 33 + int(rand() * 90));
      printf "%s\r\n", line; size += n + 2 } }' >"$work/block"
for ((i = 0; i < mib; i++)); do cat "$work/block"; done >"$work/large.master"
mkdir "$work/small.master"
head -c 4096 "$work/block" >"$work/small.one"
for ((i = 0; i < files; i++)); do cp "$work/small.one" "$work/small.master/f$i.txt"; done

# best LABEL SETUP COMMAND: the best wall time of RUNS runs of COMMAND (a string for bash -c),
# each after SETUP and a sync, so that no run pays for the one before.
best=
best() {
    local label=$1 setup=$2 command=$3 run start end took
    best=
    for ((run = 0; run < runs; run++)); do
        bash -c "$setup"
        sync
        start=$(date +%s%N)
        bash -c "$command"
        end=$(date +%s%N)
        took=$(((end - start) / 1000000))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    printf '%s\t%s\n' "$label" "$best" >>"$work/rows"
}

large_setup="rm -f '$work/large.txt' '$work/large.txt.tmp'; cp '$work/large.master' '$work/large.txt'"
small_setup="rm -rf '$work/small'; cp -r '$work/small.master' '$work/small'"
cd "$work"
: >rows
best "large: cp F F.tmp && mv F.tmp F" "$large_setup" "cp large.txt large.txt.tmp && mv large.txt.tmp large.txt"
best "large: cp, sync F.tmp, mv" "$large_setup" "cp large.txt large.txt.tmp && sync large.txt.tmp && mv large.txt.tmp large.txt && sync ."
best "large: tarvel dos2unix -i" "$large_setup" "'$tarvel' dos2unix -q -i large.txt"
best "large: tarvel dos2unix -i --no-sync" "$large_setup" "'$tarvel' dos2unix -q -i --no-sync large.txt"
if [ "${PEERS:-1}" != 0 ]; then
    if command -v dos2unix >/dev/null; then
        best "large: dos2unix" "$large_setup" "dos2unix -q large.txt"
    fi
    best "large: sed -i" "$large_setup" "sed -i 's/\r\$//' large.txt"
fi
best "small: cp F F.tmp && mv F.tmp F, each" "$small_setup" "cd small && for f in *; do cp \"\$f\" \"\$f.tmp\" && mv \"\$f.tmp\" \"\$f\"; done"
best "small: tarvel dos2unix -i" "$small_setup" "cd small && '$tarvel' dos2unix -q -i -- *"
best "small: tarvel dos2unix -i --no-sync" "$small_setup" "cd small && '$tarvel' dos2unix -q -i --no-sync -- *"
if [ "${PEERS:-1}" != 0 ]; then
    if command -v dos2unix >/dev/null; then
        best "small: dos2unix" "$small_setup" "cd small && dos2unix -q -- *"
    fi
    best "small: sed -i" "$small_setup" "cd small && sed -i 's/\r\$//' -- *"
fi

echo "In place: $mib MiB in one file, $files files of 4 KiB; best of $runs runs"
awk -F '\t' '
    /^large: cp F F.tmp && mv/ { large = $2 }
    /^small: sed -i/ { sed = $2 }
    { rows[NR] = $0; label[NR] = $1; ms[NR] = $2 }
    END {
        for (i = 1; i <= NR; i++) {
            ref = label[i] ~ /^large/ ? large : sed
            printf "%-42s %8.3f s  %5.2fx %s\n", label[i], ms[i] / 1000,
                   (ref > 0 ? ms[i] / ref : 0),
                   label[i] ~ /^large/ ? "cp && mv" : (sed > 0 ? "sed -i" : "")
        }
    }' rows
