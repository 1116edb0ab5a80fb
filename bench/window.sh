#!/usr/bin/env bash
# Compares a run from the window (offscreen) with batch mode on the same 1 GiB file, in each
# direction: the window's hand-overs to Qt's event loop should cost nothing that shows.
# SCALE scales the file (default 1), RUNS the timed runs per case (default 3, best kept).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scale=${SCALE:-1}
runs=${RUNS:-3}
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
tarvel=$root/build/release/src/app/tarvel
window=$root/build/release/bench/window/window_run

work=$(mktemp -d "${BENCH_DIR:-/tmp}/tarvel-window.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
python3 - "$work" "$scale" <<'PY'
import random, sys
work, scale = sys.argv[1], float(sys.argv[2])
random.seed(7)
alphabet = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789.,;"
pool = bytearray()
while len(pool) < 8 << 20:
    pool += bytes(random.choice(alphabet) for _ in range(random.randint(20, 120))) + b"\n"
size = int((1 << 30) * scale)
with open(f"{work}/text-lf.txt", "wb") as lf, open(f"{work}/text-crlf.txt", "wb") as crlf:
    written = 0
    while written < size:
        cut = random.randrange(len(pool))
        block = bytes(pool[cut:] + pool[:cut])
        lf.write(block)
        crlf.write(block.replace(b"\n", b"\r\n"))
        written += len(block)
PY
cat "$work"/*.txt >/dev/null

best() { sort -n | head -n 1; }
time_batch() { # direction file
    for _ in $(seq "$runs"); do
        rm -f "$work/out/"*; sync
        local t0=$EPOCHREALTIME
        "$tarvel" "$1" -o "$work/out" "$2" >/dev/null
        local t1=$EPOCHREALTIME
        python3 -c "print(f'{$t1 - $t0:.3f}')"
    done | best
}
time_window() { # direction file
    for _ in $(seq "$runs"); do
        rm -f "$work/out/"*; sync
        "$window" "$1" "$work/out" "$2" 2>/dev/null
    done | best
}

printf '%-10s %-14s %8s %8s %6s %12s\n' direction file batch window ratio 'longest wait'

for pair in "unix2dos text-lf.txt" "dos2unix text-crlf.txt"; do
    read -r direction file <<<"$pair"
    b=$(time_batch "$direction" "$work/$file")
    read -r w gap < <(time_window "$direction" "$work/$file")
    printf '%-10s %-14s %8s %8s %6.2f %9s ms\n' "$direction" "$file" "$b" "$w" \
        "$(python3 -c "print($w / $b)")" "$gap"
done
