#!/usr/bin/env bash
# What converting a whole folder tree costs: the regular files of a real source tree (TREE,
# default /usr/include), once nested as they are and once flattened into one folder (each name
# its path with '%' for '/'), converted by `tarvel unix2dos -r -o OUT TREE` with the default number
# of jobs, with -j 1 and with the default on two processors (taskset -c PAIR), against
# `cp -r TREE OUT2`. The walk's share: the walk alone (`tarvel info -r --include` of a name no
# file has: every folder read, git asked, no file opened) beside `find -type f`, as a share of the
# tarvel runs of the nested tree, as timed and less the program's start and end (`tarvel
# --version`, which every row pays); `tarvel info -r` of a twin of the nested tree whose files are
# all empty (walking, and opening each file, with nothing to read or write) and `tarvel info -r`
# and `tarvel check -r` of the tree itself (both read each file once and write nothing: they
# should stay well under `cp -r`). Peak memory (max RSS) of converting
# 10,000 and 100,000 files named in a --files-from list, one name a line and NUL-separated (-0),
# to see what grows with the names. Every timed run writes into a fresh output folder (removed
# and synced before, not timed); the figure is the best of RUNS. The tree rows run in turn, a
# round of each at a time, and also give the median of their ratios to the cp -r of the same
# round, which holds better than one best against another on a shared machine. Every output is
# checked file by file against a conversion made in Python, so a fast wrong answer fails the
# script.
# Environment: RUNS (default 5), TREE, TARVEL (the program; default build/release/src/app/tarvel,
# built when missing), BENCH_DIR (parent of the work folder, default /tmp), KEEP=1 keeps it,
# PAIR (the two processors of the two-processor rows; default the first two this script may run
# on, so that `taskset -c 8-11 bench/tree.sh` keeps every run on 8-11).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
tree=${TREE:-/usr/include}
tarvel=${TARVEL:-build/release/src/app/tarvel}
if [ ! -x "$tarvel" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j 6 --target tarvel >/dev/null
fi
tarvel=$(realpath "$tarvel")
work=$(mktemp -d "${BENCH_DIR:-/tmp}/tarvel-tree.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then echo "work folder kept: $work" >&2; else trap 'rm -rf "$work"' EXIT; fi
die() { echo "tree.sh: $*" >&2; exit 1; }

# The data: only regular files are copied (links are skipped by the walk and copied as links by
# cp -r, which would make the two runs do different work).
python3 - "$tree" "$work" <<'PY'
import os, shutil, sys
tree, work = sys.argv[1:]
nested = os.path.join(work, "nested", "include")
flat = os.path.join(work, "flat", "include")
empty = os.path.join(work, "empty", "include")
os.makedirs(flat)
for top, dirs, names in os.walk(tree):
    dirs.sort()
    for name in sorted(names):
        path = os.path.join(top, name)
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        rel = os.path.relpath(path, tree)
        for root in (nested, empty):
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
        shutil.copyfile(path, os.path.join(nested, rel))
        open(os.path.join(empty, rel), "wb").close()
        shutil.copyfile(path, os.path.join(flat, rel.replace("/", "%")))
# 100,000 files of one short CR-less line each, in one folder, named by lists (the first 10,000
# and all of them), long names so that the names weigh something.
many = os.path.join(work, "many")
os.makedirs(many)
names = ["many/f%06d-%s.txt" % (i, "n" * 60) for i in range(100000)]
for name in names:
    with open(os.path.join(work, name), "wb") as f:
        f.write(b"line %s\nnext\n" % name.encode())
for count in (10000, 100000):
    with open(os.path.join(work, "list-%d" % count), "w") as f:
        f.write("".join(n + "\n" for n in names[:count]))
    with open(os.path.join(work, "list0-%d" % count), "w") as f:
        f.write("".join(n + "\0" for n in names[:count]))
PY

# check SOURCE OUT MODE: every regular file under SOURCE has its twin at the same path under OUT
# (no more, no less): a copy (MODE copy) or its CR LF conversion (crlf: every LF not after a CR
# and every CR not before an LF becomes CR LF; a file with a NUL byte stays as it was).
check() {
    python3 - "$@" <<'PY'
import os, re, sys
src, out, mode = sys.argv[1:]
def files(root):
    found = set()
    for top, dirs, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(top, name), root))
    return found
want_names = files(src)
got_names = files(out)
if got_names != want_names:
    sys.exit("%s: %d files, not %d (e.g. %s)" % (out, len(got_names), len(want_names),
             sorted(got_names ^ want_names)[:3]))
line_break = re.compile(rb"\r\n|\r|\n")
for rel in want_names:
    with open(os.path.join(src, rel), "rb") as f:
        want = f.read()
    if want[:2] in (b"\xff\xfe", b"\xfe\xff"):
        sys.exit("%s: UTF-16 or UTF-32 input; this check reads bytes only" % rel)
    if mode == "crlf" and b"\0" not in want:
        want = line_break.sub(b"\r\n", want)
    with open(os.path.join(out, rel), "rb") as f:
        if f.read() != want:
            sys.exit("%s differs" % os.path.join(out, rel))
PY
}

# best LABEL OUT COMMAND...: the best wall time (microseconds) of RUNS runs of COMMAND, each
# with OUT removed, made empty and synced first.
best=
best() {
    local label=$1 out=$2 run start end took
    shift 2
    best=
    for ((run = 0; run < runs; run++)); do
        rm -rf "$out"
        mkdir "$out"
        sync
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        took=$(((end - start) / 1000))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    printf '%s\t%s\n' "$label" "$best" >>"$work/rows"
}

cd "$work"
: >rows
find . -type f -exec cat {} + >/dev/null # a warm page cache for every case
pair=${PAIR:-$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')}
have_taskset=0
if command -v taskset >/dev/null && taskset -c "$pair" true 2>/dev/null; then have_taskset=1; fi
# The tree rows run in turn, one round of every case at a time, so that a slower spell of a
# shared machine falls on all of them alike: each row gets its best run and the median of its
# ratios to the `cp -r` of the same round.
tree_label() { # K: the label of case K
    case $1 in
    0) echo "cp -r" ;;
    1) echo "tarvel unix2dos -r" ;;
    2) echo "tarvel unix2dos -r -j 1" ;;
    3) echo "taskset -c $pair tarvel unix2dos -r" ;;
    esac
}
tree_run() { # SRC K: runs case K on the tree at SRC, into out
    case $2 in
    0) cp -r "$1" out ;;
    1) "$tarvel" unix2dos -q -r -o out "$1" ;;
    2) "$tarvel" unix2dos -q -r -j 1 -o out "$1" ;;
    3) taskset -c "$pair" "$tarvel" unix2dos -q -r -o out "$1" ;;
    esac
}
last_case=3
[ "$have_taskset" = 1 ] || last_case=2
: >rounds
for shape in nested flat; do
    src=$shape/include
    for ((run = 0; run < runs; run++)); do
        for ((k = 0; k <= last_case; k++)); do
            rm -rf out
            mkdir out
            sync
            start=$(date +%s%N)
            tree_run "$src" "$k" >/dev/null
            end=$(date +%s%N)
            printf '%s: %s\t%s\t%s\n' "$shape" "$(tree_label "$k")" "$run" \
                "$(((end - start) / 1000))" >>rounds
            # Each case's outputs are checked after its first run, not timed.
            if [ "$run" = 0 ]; then
                if [ "$k" = 0 ]; then
                    check "$src" out/include copy || die "cp -r copied $shape wrongly"
                else
                    check "$src" out/include crlf || die "$(tree_label "$k")'s outputs of $shape are wrong"
                fi
            fi
        done
    done
done
# The best run of each row, as the other rows give theirs.
awk -F '\t' '!($1 in best) || $3 < best[$1] { if (!($1 in best)) order[++n] = $1; best[$1] = $3 }
    END { for (i = 1; i <= n; i++) printf "%s\t%s\n", order[i], best[order[i]] }' rounds >>rows
best "walk: find -type f (nested)" out find nested/include -type f
# What starting the program and ending it cost, with nothing walked: part of every row, not of
# the walk.
best "walk: tarvel --version (the program's start)" out "$tarvel" --version
best "walk: tarvel info -r, no file taken (nested)" out "$tarvel" info -r --include 'no file has this name' nested/include
best "walk: find -type f (empty twin)" out find empty/include -type f
best "walk: tarvel info -r (empty twin)" out "$tarvel" info -r empty/include
best "walk: tarvel unix2dos -r -j 1 (empty twin)" out "$tarvel" unix2dos -q -r -j 1 -o out empty/include
check empty/include out/include crlf || die "tarvel's outputs of the empty twin are wrong"
best "walk: tarvel info -r (nested)" out "$tarvel" info -r nested/include
# check's 1 (some file would change) is an answer, not a failure; 2 is trouble.
best "walk: tarvel check -r (nested)" out sh -c '"$0" check -r "$1"; [ $? -le 1 ]' "$tarvel" nested/include

# Peak memory: max RSS of converting the files of each list, the outputs checked.
rss() { # LABEL TARVEL-ARGUMENTS...
    local label=$1
    shift
    rm -rf out
    mkdir out
    /usr/bin/time -f %M -o rss "$tarvel" unix2dos -q -o out "$@"
    printf '%s\t%s\n' "$label" "$(tail -1 rss)" >>rss-rows
}
: >rss-rows
for count in 10000 100000; do
    rss "--files-from, $count names" --files-from "list-$count"
    python3 - "$count" <<'PY' || die "outputs of --files-from are wrong"
import os, sys
count = int(sys.argv[1])
names = sorted(os.listdir("many"))[:count]
if sorted(os.listdir("out")) != names:
    sys.exit("%d copies, not %d" % (len(os.listdir("out")), count))
for name in names:
    with open(os.path.join("many", name), "rb") as f:
        want = f.read().replace(b"\n", b"\r\n")
    with open(os.path.join("out", name), "rb") as f:
        if f.read() != want:
            sys.exit(name + " differs")
PY
    rss "--files-from -0, $count names" -0 --files-from "list0-$count"
    [ "$(find out -type f | wc -l)" = "$count" ] || die "-0 --files-from made the wrong number of copies"
done
rss "-r of the folder, 100000 files" -r many
check many out/many crlf || die "-r outputs of 100,000 files are wrong"

nfiles=$(find nested/include -type f | wc -l)
echo "Folder trees: $nfiles files of $tree ($(du -sh nested/include | cut -f1)), nested and flat;" \
    "best of $runs runs, the tree rows in turn round by round; $(nproc) processors; load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - rows rounds <<'PY'
import statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
ref = {label.split(":")[0]: int(us) for label, us in rows if label.endswith(": cp -r")}
# The tree rows' ratios to the cp -r of their own round.
rounds = {}
for line in open(sys.argv[2]):
    label, run, us = line.rstrip("\n").split("\t")
    rounds.setdefault(label, {})[run] = int(us)
def paired(label):
    cp = rounds.get(label.split(":")[0] + ": cp -r", {})
    mine = rounds.get(label, {})
    ratios = [mine[run] / cp[run] for run in mine if run in cp]
    return "  paired median %5.2fx" % statistics.median(ratios) if ratios else ""
print("%-48s %10s  %-22s %s" % ("", "best", "best / best cp -r", "median of each round's ratio"))
for label, us in rows:
    shape = label.split(":")[0]
    of = shape if shape in ref else "nested"
    print("%-48s %8.4f s  %5.2fx %s cp -r%s" % (label, int(us) / 1e6, int(us) / ref[of], of,
                                                paired(label)))
# The walk's share of a run: the walk alone against the runs of the same tree, as timed (the
# program's start and end included) and the walk itself (less a run that walks nothing).
us = {label: int(us) for label, us in rows}
walk = us["walk: tarvel info -r, no file taken (nested)"]
start = us["walk: tarvel --version (the program's start)"]
for label in ("nested: tarvel unix2dos -r", "nested: tarvel unix2dos -r -j 1"):
    print("%-48s %6.1f%% (the walk itself: %.1f%%)" % ("walk's share of " + label[len("nested: "):],
          100 * walk / us[label], 100 * (walk - start) / us[label]))
PY
echo "Peak memory (max RSS, KiB):"
awk -F '\t' '{ printf "%-48s %8d KiB\n", $1, $2 }' rss-rows
