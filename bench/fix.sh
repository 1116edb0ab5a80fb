#!/usr/bin/env bash
# Times `tarvel fix` on 1 GiB of text into an empty folder against `cat IN > OUT`, run in turns
# (cat, fix, cat, fix, ...), each output removed before its run so that neither side pays for
# replacing a file; prints the median of each and the median of the ratios pair by pair, and
# checks fix's output with cmp against the bytes it must give. The texts: CR LF lines, lines of
# CR LF, LF and CR by turns (a mixed file), and LF lines (nothing to change) to LF; LF lines to
# CR LF. Where the tarvel at hand has no fix command yet, fix_file_bench (the converter alone,
# writing into its folder as a run does) stands in for it, and the report says so.
#
# Environment:
#   TARVEL     a tarvel binary (default: build/release/src/app/tarvel, built when missing)
#   FIX_BENCH  a fix_file_bench binary (default: beside the release build's)
#   SCALE      size factor (default 1: 1 GiB a text)
#   RUNS       pairs of timed runs per case (default 5)
#   BENCH_DIR  where the work folder is made (default /tmp)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
SCALE=${SCALE:-1}
RUNS=${RUNS:-5}
BENCH_DIR=${BENCH_DIR:-/tmp}

log() { printf 'fix bench: %s\n' "$*" >&2; }
die() {
    printf 'fix bench: FAILED: %s\n' "$*" >&2
    exit 1
}
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive whole number, not '$RUNS'"
[[ -n ${EPOCHREALTIME:-} ]] || die "bash 5 or newer is needed (EPOCHREALTIME)"

if [[ -z ${TARVEL:-} || -z ${FIX_BENCH:-} ]] &&
    [[ ! -x $root/build/release/src/app/tarvel || ! -x $root/build/release/bench/convert/fix_file_bench ]]; then
    log "building the release preset"
    (cd "$root" && cmake --preset release -DTARVEL_BUILD_BENCH=ON >/dev/null &&
        cmake --build --preset release --target tarvel fix_file_bench >/dev/null) ||
        die "release build failed"
fi
tarvel=$(realpath -- "${TARVEL:-$root/build/release/src/app/tarvel}")
fix_bench=$(realpath -- "${FIX_BENCH:-$root/build/release/bench/convert/fix_file_bench}")

work=$(mktemp -d "$BENCH_DIR/tarvel-fix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/out"

# fix CASE TARGET IN: the command that converts IN into $work/out.
if "$tarvel" fix --help >/dev/null 2>&1; then
    fixer="tarvel fix"
    fix() { "$tarvel" fix -q --eol "$1" -o "$work/out" "$2"; }
else
    fixer="fix_file_bench (this tarvel has no fix command)"
    fix() { "$fix_bench" "$1" "$2" "$work/out"; }
fi

log "generating data in $work/data"
python3 - "$work/data" "$SCALE" <<'PY'
import os, random, sys

folder, scale = sys.argv[1], float(sys.argv[2])
size = max(4096, int(scale * 2**30))
rnd = random.Random(7)
printable = bytes(range(0x20, 0x7F))
# A pool of 16 MiB of lines of 20 to 120 characters, each block of it written with its
# characters permuted, so that no two blocks are alike.
lines = []
total = 0
while total < (16 << 20):
    n = rnd.randint(20, 120)
    lines.append(bytes(rnd.choice(printable) for _ in range(n)) if len(lines) < 4096 else lines[rnd.randrange(4096)])
    total += n + 1
ends = {"crlf": [b"\r\n"], "mixed": [b"\r\n", b"\n", b"\r"], "lf": [b"\n"]}
for name, breaks in ends.items():
    with open(os.path.join(folder, name), "wb") as f:
        left = size
        while left > 0:
            table = bytearray(range(256))
            perm = bytearray(printable)
            rnd.shuffle(perm)
            table[0x20:0x7F] = perm
            block = b"".join(line + breaks[i % len(breaks)] for i, line in enumerate(lines))
            block = block.translate(table)[:left]
            f.write(block)
            left -= len(block)
PY

# The bytes fix must give, made by a plain rule outside tarvel.
expected() { # TARGET IN
    python3 - "$1" "$2" <<'PY'
import sys
target, path = sys.argv[1], sys.argv[2]
held = b""  # a CR that ends a piece waits for the byte after it
with open(path, "rb") as f:
    while piece := f.read(1 << 24):
        data = held + piece
        held = b"\r" if data.endswith(b"\r") else b""
        data = (data[:-1] if held else data).replace(b"\r\n", b"\n").replace(b"\r", b"\n")
        sys.stdout.buffer.write(data.replace(b"\n", b"\r\n") if target == "crlf" else data)
if held:
    sys.stdout.buffer.write(b"\r\n" if target == "crlf" else b"\n")
PY
}

seconds() { # COMMAND...: wall seconds of one run
    local start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null
    local end=${EPOCHREALTIME/[.,]/}
    awk -v d=$((end - start)) 'BEGIN { printf "%.3f\n", d / 1e6 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_cat() { rm -f "$work/out/copy"; cat "$1" >"$work/out/copy"; }
run_fix() { rm -f "$work/out/$(basename "$2")"; fix "$1" "$2"; }

printf '%s on %s GiB, %s pairs of runs, load %s\n' "$fixer" "$SCALE" "$RUNS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| case | cat IN > OUT (s) | fix (s) | fix / cat |\n|---|---:|---:|---:|\n'
for case in "crlf lf" "mixed lf" "lf lf" "lf crlf"; do
    read -r name target <<<"$case"
    in=$work/data/$name
    run_cat "$in"
    run_fix "$target" "$in" # warm-up, and the output to check
    rm -f "$work/out/copy"
    cmp -s <(expected "$target" "$in") "$work/out/$name" || die "fix of $name to $target differs from the expected bytes"
    cats=() fixes=() ratios=()
    for ((r = 0; r < RUNS; r++)); do
        c=$(seconds run_cat "$in")
        f=$(seconds run_fix "$target" "$in")
        cats+=("$c") fixes+=("$f")
        ratios+=("$(awk -v f="$f" -v c="$c" 'BEGIN { printf "%.3f\n", f / c }')")
    done
    rm -f "$work/out/copy" "$work/out/$name"
    printf '| %s to %s | %s | %s | %s |\n' "$name" "$target" \
        "$(printf '%s\n' "${cats[@]}" | median)" "$(printf '%s\n' "${fixes[@]}" | median)" \
        "$(printf '%s\n' "${ratios[@]}" | median)"
done
