#!/usr/bin/env bash
# What the number of jobs costs: 100,000 files of 1 KiB (16 LF lines each) named in a --files-from
# list, converted by `tarvel unix2dos` into a fresh output folder with -j 1, 2, 4, 8, 16, 32 and 64
# and with the default, in turn, on all processors and on two (taskset -c PAIR). Each row gives the
# median wall time of RUNS runs, the user and system CPU, the system CPU per file and the ratio of
# the wall time to the default's on the same processors. The output folder is made before each run
# and removed after it, neither timed. One output of each setting is checked against a conversion
# made in Python, so a fast wrong answer fails the script.
# Environment: RUNS (default 3), FILES (default 100000), JOBS (the -j values, default
# "1 2 4 8 16 32 64"), TARVEL (the program; default build/release/src/app/tarvel, built when
# missing), BENCH_DIR (parent of the work folder, default /tmp; the build folder works too),
# KEEP=1 keeps it, PAIR (the two processors of the 'pair' rows; default the first two this script
# may run on, so that `taskset -c 8-11 bench/jobs.sh` keeps every run on 8-11).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-3}
files=${FILES:-100000}
jobs=${JOBS:-1 2 4 8 16 32 64}
tarvel=${TARVEL:-build/release/src/app/tarvel}
if [ ! -x "$tarvel" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j 4 --target tarvel >/dev/null
fi
tarvel=$(realpath "$tarvel")
work=$(mktemp -d "${BENCH_DIR:-/tmp}/tarvel-jobs.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then echo "work folder kept: $work" >&2; else trap 'rm -rf "$work"' EXIT; fi
die() { echo "jobs.sh: $*" >&2; exit 1; }
cd "$work"

python3 - "$files" <<'PY'
import os, sys
count = int(sys.argv[1])
os.makedirs("small")
line = b"x" * 63 + b"\n"
with open("list", "w") as names:
    for i in range(count):
        name = "small/f%06d.txt" % i
        with open(name, "wb") as f:
            f.write(line * 16)
        names.write(name + "\n")
PY
find small -type f -exec cat {} + >/dev/null # a warm page cache

pair=${PAIR:-$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')}
have_pair=0
if command -v taskset >/dev/null && taskset -c "$pair" true 2>/dev/null; then have_pair=1; fi

# run LABEL PIN JOBS: RUNS timed runs into a fresh folder; appends "label wall user sys" (the
# median run by wall time) to rows.
run() {
    local label=$1 pin=$2 j=$3 k
    local -a prefix=() option=()
    [ "$pin" = pair ] && prefix=(taskset -c "$pair")
    [ "$j" != default ] && option=(-j "$j")
    : >times
    for ((k = 0; k < runs; k++)); do
        rm -rf out
        mkdir out
        sync
        /usr/bin/time -f '%e %U %S' -a -o times "${prefix[@]}" "$tarvel" unix2dos -q "${option[@]}" \
            -o out --files-from list
    done
    python3 - out "$files" <<'PY' || die "the outputs of $label are wrong"
import os, sys
out, count = sys.argv[1], int(sys.argv[2])
names = os.listdir(out)
if len(names) != count:
    sys.exit("%d copies, not %d" % (len(names), count))
want = (b"x" * 63 + b"\r\n") * 16
for name in names[:: max(1, count // 1000)]:
    with open(os.path.join(out, name), "rb") as f:
        if f.read() != want:
            sys.exit(name + " differs")
PY
    rm -rf out
    sort -n times | awk -v label="$label" -v runs="$runs" \
        'NR == int((runs + 1) / 2) { print label, $1, $2, $3 }' >>rows
}

: >rows
for pin in all pair; do
    [ "$pin" = pair ] && [ "$have_pair" = 0 ] && continue
    run "$pin default" "$pin" default
    for j in $jobs; do
        run "$pin -j$j" "$pin" "$j"
    done
done

echo "Jobs: $files files of 1 KiB into one folder; median of $runs runs; $(nproc) processors" \
    "('pair': taskset -c $pair); load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - rows "$files" <<'PY'
import sys
rows = [line.split() for line in open(sys.argv[1])]
count = int(sys.argv[2])
default = {pin: float(wall) for pin, j, wall, user, sys_ in rows if j == "default"}
single = {pin: float(sys_) for pin, j, wall, user, sys_ in rows if j == "-j1"}
print("%-6s %-8s %8s %8s %8s %12s %11s %12s" % ("cpus", "jobs", "wall s", "user s", "sys s",
      "sys us/file", "x default", "sys x -j 1"))
for pin, j, wall, user, sys_ in rows:
    print("%-6s %-8s %8.2f %8.2f %8.2f %12.1f %10.2fx %11.2fx" % (
        pin, j, float(wall), float(user), float(sys_), float(sys_) * 1e6 / count,
        float(wall) / default[pin], float(sys_) / single[pin] if pin in single else float("nan")))
PY
