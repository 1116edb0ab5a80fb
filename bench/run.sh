#!/usr/bin/env bash
# Times tarvel's batch conversions against a plain copy (cat, cp -r) and against peer tools
# (Debian's unix2dos/dos2unix, tr), on generated data, and checks tarvel's outputs with cmp;
# also tarvel as a filter between two pipes, on five times the text (5 GiB at SCALE=1). Folders
# of many files (10,000 x 4 KiB, 100,000 x 1 KiB, a real tree of source files flattened into one
# folder) are converted with the default number of jobs, with -j 1, and on one processor
# (taskset -c 0), each against cp -r of the folder in the same run. A last table puts tarvel
# beside the reference that writes as many bytes, each pair measured in turn: 1 GiB of text into
# an empty folder against cat IN > OUT, the same on one processor and on two, the filter from
# file to file against cat < IN > OUT, and between pipes against cat given the same pipe sizes,
# also with the whole pipe on one processor and on two.
#
# Environment:
#   TARVEL     path of a tarvel binary to time (default: build the release preset)
#   SCALE      size factor for all data (default 1: 1 GiB text, 1 GiB UTF-16LE text, 256 MiB LF,
#              512 MiB CR LF, 10,000 small files, 100,000 tiny ones, the whole source tree);
#              e.g. SCALE=0.1 for a quick check
#   CASES      all (default), many: only the folders of many files, or pairs: only the table of
#              tarvel against its reference, each pair measured in turn in the same run, or
#              filter: only that table's rows of the filter
#   TREE       the source tree to flatten (default /usr/include; the project's own tree when
#              that is missing)
#   RUNS       timed runs per case, the best is kept (default 3)
#   PEERS      0 skips Debian's unix2dos/dos2unix, the slow peers (default 1)
#   BENCH_DIR  where the work folder is made (default /tmp)
#   KEEP       1 keeps the work folder instead of removing it at the end
#   OUT        also write the report to this file
#   ONE_CPU    the processor of the one-processor cases (default 0)
#   TWO_CPUS   the processors of the two-processor case (default 0,1)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

SCALE=${SCALE:-1}
RUNS=${RUNS:-3}
PEERS=${PEERS:-1}
KEEP=${KEEP:-0}
BENCH_DIR=${BENCH_DIR:-/tmp}
OUT=${OUT:-}
CASES=${CASES:-all}
ONE_CPU=${ONE_CPU:-0}
TWO_CPUS=${TWO_CPUS:-0,1}
TREE=${TREE:-/usr/include}
# Globs sort the same way as Python's sorted() below, whatever the locale.
export LC_ALL=C

log() { printf 'bench: %s\n' "$*" >&2; }
die() {
    printf 'bench: FAILED: %s\n' "$*" >&2
    exit 1
}

awk -v s="$SCALE" 'BEGIN { exit !(s + 0 > 0) }' || die "SCALE must be a positive number, not '$SCALE'"
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive whole number, not '$RUNS'"
[[ $CASES == all || $CASES == many || $CASES == pairs || $CASES == filter ]] ||
    die "CASES must be all, many, pairs or filter, not '$CASES'"
[[ -n ${EPOCHREALTIME:-} ]] || die "bash 5 or newer is needed (EPOCHREALTIME)"

work=$(mktemp -d "$BENCH_DIR/tarvel-bench.XXXXXX")
cleanup() {
    if [[ $KEEP == 1 ]]; then
        log "work folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
data=$work/data
dest=$work/out
rows=$work/rows.tsv
notes=()
mkdir "$data"
: >"$rows"

# --- the binary -------------------------------------------------------------------------
if [[ -n ${TARVEL:-} ]]; then
    # Made absolute: the folder cases run it from inside their data folder.
    tarvel=$(realpath -- "$TARVEL")
else
    log "building the release preset"
    if ! (cd "$root" && cmake --preset release && cmake --build --preset release) >"$work/build.log" 2>&1; then
        tail -n 30 "$work/build.log" >&2
        die "release build failed"
    fi
    tarvel=$root/build/release/src/app/tarvel
fi
[[ -x $tarvel ]] || die "no executable tarvel at '$tarvel'"

# --- tools ------------------------------------------------------------------------------
try_install() { # PACKAGE: installs it with apt-get when running as root; fails quietly otherwise
    [[ $(id -u) == 0 ]] || return 1
    log "installing package $1"
    apt-get install -y --no-install-recommends "$1" >"$work/apt.log" 2>&1 ||
        { apt-get update >>"$work/apt.log" 2>&1 &&
            apt-get install -y --no-install-recommends "$1" >>"$work/apt.log" 2>&1; }
}

have_time=1
if [[ ! -x /usr/bin/time ]] && ! try_install time; then
    have_time=0
    notes+=("peak memory not measured: /usr/bin/time is missing and could not be installed")
fi

peers=0
if [[ $PEERS != 0 ]]; then
    if { command -v unix2dos && command -v dos2unix; } >/dev/null || try_install dos2unix; then
        peers=1
    else
        notes+=("Debian unix2dos/dos2unix skipped: not installed and the install failed")
    fi
else
    notes+=("Debian unix2dos/dos2unix skipped (PEERS=0)")
fi

# --- data -------------------------------------------------------------------------------
read -r text_bytes lf_bytes nsmall ntiny < <(awk -v s="$SCALE" -v c="$CASES" 'BEGIN {
    t = int(s * 2^30); if (t < 4096) t = 4096
    l = int(s * 2^28); if (l < 1) l = 1
    if (c == "many") { t = 4096; l = 1 }
    if (c == "pairs" || c == "filter") { l = 1; n = 1; m = 1 }
    n = int(s * 10000 + 0.5); if (n < 1) n = 1
    m = int(s * 100000 + 0.5); if (m < 1) m = 1
    printf "%d %d %d %d\n", t, l, n, m }')
[[ -d $TREE ]] || TREE=$root

log "generating data in $data"
gen_start=${EPOCHREALTIME/[.,]/}
python3 - "$data" "$text_bytes" "$lf_bytes" "$nsmall" "$ntiny" "$TREE" "$SCALE" <<'PY'
import itertools, os, random, sys

def main(folder, text_bytes, lf_bytes, nsmall, ntiny, tree, scale):
    rnd = random.Random(1)
    printable = bytes(range(0x20, 0x7F))
    chartab = bytes(printable[i % 95] for i in range(256))
    lentab = bytes(20 + i % 101 for i in range(256))

    # A 32 MiB pool of random lines of 20 to 120 characters. Each block written is the pool
    # rotated to a random line start with its characters permuted, so no two blocks are alike
    # and no per-line work is done after the pool is made.
    pool = bytearray()
    while len(pool) < (32 << 20):
        lens = rnd.randbytes(1 << 16).translate(lentab)
        pos = list(itertools.accumulate(lens, initial=0))
        chars = rnd.randbytes(pos[-1]).translate(chartab)
        pool += b"\n".join([chars[a:b] for a, b in zip(pos, pos[1:])]) + b"\n"
    pool = bytes(pool)
    twice = pool + pool

    def block():
        start = pool.find(b"\n", rnd.randrange(len(pool))) + 1
        perm = bytearray(printable)
        rnd.shuffle(perm)
        table = bytearray(range(256))
        table[0x20:0x7F] = perm
        return twice[start:start + len(pool)].translate(table)

    # text-lf is exactly text_bytes long (its last line may be short); text-crlf is its twin.
    with open(os.path.join(folder, "text-lf"), "wb") as lf, \
         open(os.path.join(folder, "text-crlf"), "wb") as crlf:
        left = text_bytes
        while left > 0:
            b = block()
            if len(b) > left:
                cut = b.rfind(b"\n", 0, left) + 1
                b = b[:cut] if cut == left else b[:left - 1] + b"\n"
            lf.write(b)
            crlf.write(b.replace(b"\n", b"\r\n"))
            left -= len(b)

    # The same kind of text in UTF-16LE, as Windows writes it: the mark FF FE, then each
    # character followed by a zero byte; u16-lf is text_bytes long, u16-crlf is its twin.
    def utf16le(ascii):
        units = bytearray(2 * len(ascii))
        units[0::2] = ascii
        return bytes(units)

    with open(os.path.join(folder, "u16-lf"), "wb") as lf, \
         open(os.path.join(folder, "u16-crlf"), "wb") as crlf:
        lf.write(b"\xff\xfe")
        crlf.write(b"\xff\xfe")
        left = text_bytes // 2 - 1
        while left > 0:
            b = block()
            if len(b) > left:
                b = b[:left - 1] + b"\n"
            lf.write(utf16le(b))
            crlf.write(utf16le(b.replace(b"\n", b"\r\n")))
            left -= len(b)

    # all-crlf holds as many line breaks as all-lf, so each is the other converted.
    for name, unit, total in (("all-lf", b"\n", lf_bytes), ("all-crlf", b"\r\n", 2 * lf_bytes)):
        chunk = unit * ((32 << 20) // len(unit))
        with open(os.path.join(folder, name), "wb") as f:
            left = total
            while left > 0:
                n = min(left, len(chunk))
                f.write(chunk[:n])
                left -= n

    small = os.path.join(folder, "small")
    os.mkdir(small)
    b = block()
    for i in range(nsmall):
        off = rnd.randrange(len(b) - 4096)
        with open(os.path.join(small, "f%05d.txt" % i), "wb") as f:
            f.write(b[off:off + 4095] + b"\n")

    # Tiny files: short names, so that 100,000 of them fit one command line.
    tiny = os.path.join(folder, "tiny")
    os.mkdir(tiny)
    width = len(str(ntiny - 1))
    for i in range(ntiny):
        off = rnd.randrange(len(b) - 1024)
        with open(os.path.join(tiny, "t%0*d" % (width, i)), "wb") as f:
            f.write(b[off:off + 1023] + b"\n")

    # A real source tree flattened into one folder, each file named by its path ('/' -> '%'):
    # its files under 256 KiB, every n-th of them at SCALE < 1; UTF-16 and UTF-32 files (which
    # tarvel converts in units) are left out, so that the check below can convert bytes, and so
    # is a second name equal but for letter case, which the list would take for the same file.
    flat = os.path.join(folder, "tree")
    os.mkdir(flat)
    paths = []
    for top, dirs, names in os.walk(tree):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "build")
        for name in sorted(names):
            path = os.path.join(top, name)
            if os.path.isfile(path) and not os.path.islink(path) and os.path.getsize(path) < (256 << 10):
                paths.append(path)
    step = max(1, round(1 / min(scale, 1.0)))
    taken = set()
    for path in paths[::step]:
        with open(path, "rb") as f:
            data = f.read()
        name = os.path.relpath(path, tree).replace("/", "%")
        if data.startswith((b"\xff\xfe", b"\xfe\xff", b"\x00\x00\xfe\xff")) or name.lower() in taken:
            continue
        taken.add(name.lower())
        with open(os.path.join(flat, name), "wb") as f:
            f.write(data)

main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
     sys.argv[6], float(sys.argv[7]))
PY
gen_us=$((${EPOCHREALTIME/[.,]/} - gen_start))
log "data generated in $(awk -v u="$gen_us" 'BEGIN { printf "%.1f", u / 1e6 }') s"

small_files=("$data"/small/*)
((${#small_files[@]} == nsmall)) || die "expected $nsmall small files, found ${#small_files[@]}"
small_bytes=$((nsmall * 4096))
peer_pairs=()
for f in "${small_files[@]}"; do
    peer_pairs+=("$f" "$dest/${f##*/}")
done

# The peer's small-file case passes every path in one command line; make sure it fits.
args_fit() { # ARG...: true when a command line of these arguments fits the kernel's limit
    local total=0 a
    for a in "$@"; do
        total=$((total + ${#a} + 1 + 8))
    done
    total=$((total + $(env | wc -c) + 65536))
    ((total < $(getconf ARG_MAX)))
}
if ((peers)) && ! args_fit unix2dos -q -n "${peer_pairs[@]}"; then
    notes+=("Debian unix2dos skipped on the small files: the command line would be too long")
    peer_small=0
else
    peer_small=$peers
fi

# Warm the page cache: read every input once.
for f in text-lf text-crlf u16-lf u16-crlf all-lf all-crlf; do
    dd if="$data/$f" of=/dev/null bs=8M status=none
done
cat "${small_files[@]}" | dd of=/dev/null bs=1M status=none
(cd "$data/tiny" && cat -- *) | dd of=/dev/null bs=1M status=none
(cd "$data/tree" && cat -- *) | dd of=/dev/null bs=1M status=none

# --- timing -----------------------------------------------------------------------------
size_of() { stat -c %s "$1"; }

# measure CASE BYTES TOOL COMMAND...: runs COMMAND RUNS times, each time into a freshly made,
# empty $dest with dirty pages flushed first, and records the best wall time.
measure() {
    local case=$1 bytes=$2 tool=$3 best='' i t0 t1
    shift 3
    log "timing $case: $tool"
    for ((i = 0; i < RUNS; i++)); do
        rm -rf "$dest"
        mkdir "$dest"
        sync
        t0=${EPOCHREALTIME/[.,]/}
        if ! "$@" >/dev/null 2>"$work/stderr"; then
            cat "$work/stderr" >&2
            die "$tool failed on $case"
        fi
        t1=${EPOCHREALTIME/[.,]/}
        if [[ -z $best ]] || ((t1 - t0 < best)); then
            best=$((t1 - t0))
        fi
    done
    last_row="$case	$bytes	$tool	$best"
}

# record [NOTE]: stores the last measured case.
record() { printf '%s\t%s\n' "$last_row" "${1:-}" >>"$rows"; }

# check_tarvel OUTPUT EXPECTED: tarvel's output must equal the independently made file.
check_tarvel() {
    cmp -s "$1" "$2" || die "tarvel's output ${1##*/} differs from ${2##*/} (last row: $last_row)"
    record
}

# check_peer OUTPUT EXPECTED: a peer's differing output is noted, not fatal.
check_peer() {
    if cmp -s "$1" "$2"; then record; else record "output differs"; fi
}

run_cat() { cat "$1" >"$2"; }
run_tr() { tr -d '\r' <"$1" >"$2"; }

to_crlf() { # INPUT EXPECTED: tarvel unix2dos and the Debian peer
    local name=${1##*/} bytes
    bytes=$(size_of "$1")
    measure "$name" "$bytes" "tarvel unix2dos" "$tarvel" unix2dos -o "$dest" "$1"
    check_tarvel "$dest/$name" "$2"
    if ((peers)); then
        measure "$name" "$bytes" "unix2dos -n" unix2dos -q -n "$1" "$dest/$name"
        check_peer "$dest/$name" "$2"
    fi
}

to_lf() { # INPUT EXPECTED: tarvel dos2unix, the Debian peer and tr
    local name=${1##*/} bytes
    bytes=$(size_of "$1")
    measure "$name" "$bytes" "tarvel dos2unix" "$tarvel" dos2unix -o "$dest" "$1"
    check_tarvel "$dest/$name" "$2"
    if ((peers)); then
        measure "$name" "$bytes" "dos2unix -n" dos2unix -q -n "$1" "$dest/$name"
        check_peer "$dest/$name" "$2"
    fi
    measure "$name" "$bytes" "tr -d '\\r'" run_tr "$1" "$dest/$name"
    check_peer "$dest/$name" "$2"
}

# UTF-16: the peers keep the encoding and the mark only when told; tr would cut units in half.
to_crlf_utf16() { # INPUT EXPECTED: tarvel unix2dos and the Debian peer on UTF-16LE text
    local name=${1##*/} bytes
    bytes=$(size_of "$1")
    measure "$name" "$bytes" "tarvel unix2dos" "$tarvel" unix2dos -o "$dest" "$1"
    check_tarvel "$dest/$name" "$2"
    if ((peers)); then
        measure "$name" "$bytes" "unix2dos -u -b -n" unix2dos -q -u -b -n "$1" "$dest/$name"
        check_peer "$dest/$name" "$2"
    fi
}

to_lf_utf16() { # INPUT EXPECTED: tarvel dos2unix and the Debian peer on UTF-16LE text
    local name=${1##*/} bytes
    bytes=$(size_of "$1")
    measure "$name" "$bytes" "tarvel dos2unix" "$tarvel" dos2unix -o "$dest" "$1"
    check_tarvel "$dest/$name" "$2"
    if ((peers)); then
        measure "$name" "$bytes" "dos2unix -u -b -n" dos2unix -q -u -b -n "$1" "$dest/$name"
        check_peer "$dest/$name" "$2"
    fi
}

copy() { # INPUT: the plain copy every other time on this input is compared with
    measure "${1##*/}" "$(size_of "$1")" "cat" run_cat "$1" "$dest/out"
    check_peer "$dest/out" "$1"
}

if [[ $CASES == all ]]; then
    copy "$data/text-lf"
    to_crlf "$data/text-lf" "$data/text-crlf"
    to_lf "$data/text-lf" "$data/text-lf"

    copy "$data/text-crlf"
    to_lf "$data/text-crlf" "$data/text-lf"
    to_crlf "$data/text-crlf" "$data/text-crlf"

    copy "$data/u16-lf"
    to_crlf_utf16 "$data/u16-lf" "$data/u16-crlf"
    to_lf_utf16 "$data/u16-lf" "$data/u16-lf"

    copy "$data/u16-crlf"
    to_lf_utf16 "$data/u16-crlf" "$data/u16-lf"
    to_crlf_utf16 "$data/u16-crlf" "$data/u16-crlf"

    copy "$data/all-lf"
    to_crlf "$data/all-lf" "$data/all-crlf"

    copy "$data/all-crlf"
    to_lf "$data/all-crlf" "$data/all-lf"
fi

# Folders of many files: each is copied by cp -r and converted by tarvel with the default number
# of jobs, with -j 1 and on one processor, in the same run, from inside the folder (short names
# keep 100,000 of them within one command line). Every output is checked against a conversion
# of its own, in Python: every LF not after a CR and every CR not before an LF becomes CR LF.
check_folder() { # SOURCE MODE: each file of SOURCE has its copy (MODE copy) or conversion (crlf)
    python3 - "$1" "$dest" "$2" <<'PY'
import os, re, sys
src, dest, mode = sys.argv[1:]
if mode == "copy":
    dest = os.path.join(dest, os.path.basename(src))
names = sorted(os.listdir(src))
got = sorted(os.listdir(dest))
if got != names:
    sys.exit("%d files in the output folder, not %d" % (len(got), len(names)))
line_break = re.compile(rb"\r\n|\r|\n")
for name in names:
    with open(os.path.join(src, name), "rb") as f:
        want = f.read()
    if mode == "crlf":
        want = line_break.sub(b"\r\n", want)
    with open(os.path.join(dest, name), "rb") as f:
        if f.read() != want:
            sys.exit("%s differs" % name)
PY
}
in_folder() { # FOLDER COMMAND...: COMMAND run in FOLDER with every name there after "--"
    local folder=$1
    shift
    (cd "$folder" && { ulimit -s $((1 << 18)) 2>/dev/null || true; } && exec "$@" -- *)
}
have_taskset=0
if command -v taskset >/dev/null; then
    have_taskset=1
else
    notes+=("the one-processor rows are missing: taskset is not installed")
fi
default_jobs=$(($(nproc) < 8 ? $(nproc) : 8))
many_files() { # CASE FOLDER: cp -r of FOLDER, then tarvel on its files three ways
    local case=$1 folder=$2 bytes
    bytes=$(find "$folder" -type f -printf '%s\n' | awk '{ t += $1 } END { print t + 0 }')
    measure "$case" "$bytes" "cp -r" cp -r "$folder" "$dest/${folder##*/}"
    check_folder "$folder" copy || die "cp -r copied $case wrongly"
    record
    measure "$case" "$bytes" "tarvel unix2dos" in_folder "$folder" "$tarvel" unix2dos -o "$dest"
    check_folder "$folder" crlf || die "tarvel's outputs of $case are wrong"
    record "-j $default_jobs"
    measure "$case" "$bytes" "tarvel -j 1" in_folder "$folder" "$tarvel" unix2dos -j 1 -o "$dest"
    check_folder "$folder" crlf || die "tarvel -j 1's outputs of $case are wrong"
    record
    if ((have_taskset)); then
        measure "$case" "$bytes" "tarvel, 1 cpu" \
            in_folder "$folder" taskset -c "$ONE_CPU" "$tarvel" unix2dos -o "$dest"
        check_folder "$folder" crlf || die "tarvel's outputs of $case on one processor are wrong"
        record "taskset -c $ONE_CPU"
    fi
}
if [[ $CASES == all || $CASES == many ]]; then
many_files "small x$nsmall" "$data/small"
if ((peer_small)); then
    measure "small x$nsmall" "$small_bytes" "unix2dos -n" unix2dos -q -n "${peer_pairs[@]}"
    if check_folder "$data/small" crlf 2>/dev/null; then record; else record "output differs"; fi
fi
many_files "tiny x$ntiny" "$data/tiny"
ntree=$(find "$data/tree" -type f | wc -l)
many_files "tree x$ntree" "$data/tree"
fi

if [[ $CASES == all ]]; then
    # A pipe on either side: the filter reads text-lf (or text-crlf) several times over from one
    # pipe and writes into another, and is timed against cat in its place. Its output is checked
    # by a run of its own, compared with the other file repeated as often.
    pipe_copies=5
    pipe_bytes=$((pipe_copies * text_bytes))
    pipe_case="pipe x$pipe_copies"
    repeat() { # FILE: the file pipe_copies times over
        local i
        for ((i = 0; i < pipe_copies; i++)); do cat "$1"; done
    }
    run_pipe_cat() { repeat "$data/text-lf" | cat | cat >/dev/null; }
    run_pipe_tarvel() { repeat "$data/$1" | "$tarvel" "$2" | cat >/dev/null; }
    check_pipe() { # INPUT COMMAND EXPECTED
        cmp -s <(repeat "$data/$1" | "$tarvel" "$2") <(repeat "$data/$3") ||
            die "tarvel $2 in a pipe gives other bytes than $3 (last row: $last_row)"
        record
    }
    measure "$pipe_case" "$pipe_bytes" "cat" run_pipe_cat
    record
    measure "$pipe_case" "$pipe_bytes" "tarvel unix2dos" run_pipe_tarvel text-lf unix2dos
    check_pipe text-lf unix2dos text-crlf
    measure "$pipe_case" "$pipe_bytes" "tarvel dos2unix" run_pipe_tarvel text-crlf dos2unix
    check_pipe text-crlf dos2unix text-lf
fi


# --- tarvel against its reference, pair by pair -------------------------------------------
# Each case runs tarvel and the reference that writes as many bytes the same way in turn, RUNS
# times each, into fresh outputs; the best of each is kept. Between pipes both get pipes of
# 1 MiB (F_SETPIPE_SZ, as tarvel asks for its own), so that neither gains from the other's size.
pair_rows=$work/pairs.tsv
: >"$pair_rows"
pipe_cpus=() # a taskset prefix for each process of a pipe case, where one is set
big_pipes() { # COMMAND...: COMMAND with its standard input and output pipes made 1 MiB
    "${pipe_cpus[@]}" python3 -c '
import fcntl, os, sys
for fd in (0, 1):
    try:
        fcntl.fcntl(fd, 1031, 1 << 20)  # F_SETPIPE_SZ; a file is left as it is
    except OSError:
        pass
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}
timed() { # COMMAND...: the wall time of COMMAND in microseconds, into $dest made afresh
    local t0 t1
    rm -rf "$dest"
    mkdir "$dest"
    sync
    t0=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; die "$* failed"; }
    t1=${EPOCHREALTIME/[.,]/}
    echo $((t1 - t0))
}
versus() { # CASE REFERENCE REF_FUNCTION TARVEL_FUNCTION
    local case=$1 reference=$2 ref_best='' own_best='' i t
    log "timing pair $case"
    for ((i = 0; i < RUNS; i++)); do
        t=$(timed "$3")
        if [[ -z $ref_best ]] || ((t < ref_best)); then ref_best=$t; fi
        t=$(timed "$4")
        if [[ -z $own_best ]] || ((t < own_best)); then own_best=$t; fi
    done
    printf '%s\t%s\t%s\t%s\n' "$case" "$reference" "$ref_best" "$own_best" >>"$pair_rows"
}
pair_in=$data/text-lf
ref_copy() { cat "$pair_in" >"$dest/out"; }
own_copy() { "$tarvel" unix2dos -q -o "$dest" "$pair_in"; }
ref_copy_1() { taskset -c "$ONE_CPU" cat "$pair_in" >"$dest/out"; }
own_copy_1() { taskset -c "$ONE_CPU" "$tarvel" unix2dos -q -o "$dest" "$pair_in"; }
ref_copy_2() { taskset -c "$TWO_CPUS" cat "$pair_in" >"$dest/out"; }
own_copy_2() { taskset -c "$TWO_CPUS" "$tarvel" unix2dos -q -o "$dest" "$pair_in"; }
ref_filter() { cat <"$pair_in" >"$dest/out"; }
own_filter() { "$tarvel" unix2dos <"$pair_in" >"$dest/out"; }
ref_pipes() { big_pipes cat "$pair_in" | big_pipes cat | big_pipes cat >/dev/null; }
own_pipes() { big_pipes cat "$pair_in" | big_pipes "$tarvel" unix2dos | big_pipes cat >/dev/null; }
ref_pipes_1() { local pipe_cpus=(taskset -c "$ONE_CPU"); ref_pipes; }
own_pipes_1() { local pipe_cpus=(taskset -c "$ONE_CPU"); own_pipes; }
ref_pipes_2() { local pipe_cpus=(taskset -c "$TWO_CPUS"); ref_pipes; }
own_pipes_2() { local pipe_cpus=(taskset -c "$TWO_CPUS"); own_pipes; }
text_mib=$(awk -v b="$text_bytes" 'BEGIN { printf "%.0f", b / 2^20 }')
if [[ $CASES != many ]]; then
if [[ $CASES != filter ]]; then
versus "$text_mib MiB text into an empty folder" "cat IN > OUT" ref_copy own_copy
if ((have_taskset)); then
    versus "the same on one cpu" "taskset -c $ONE_CPU cat" ref_copy_1 own_copy_1
    if (($(nproc) >= 2)); then
        versus "the same on two cpus" "taskset -c $TWO_CPUS cat" ref_copy_2 own_copy_2
    fi
fi
fi
versus "filter, file to file" "cat < IN > OUT" ref_filter own_filter
versus "filter between pipes" "cat, 1 MiB pipes" ref_pipes own_pipes
if ((have_taskset)); then
    versus "between pipes, one cpu" "taskset -c $ONE_CPU cat" ref_pipes_1 own_pipes_1
    if (($(nproc) >= 2)); then
        versus "between pipes, two cpus" "taskset -c $TWO_CPUS cat" ref_pipes_2 own_pipes_2
    fi
fi
own_filter
cmp -s "$dest/out" "$data/text-crlf" || die "the filter's output differs from text-crlf"
fi

# Peak memory of tarvel on the largest input of each direction, and on the folders of many files.
rss_lines=()
peak_rss() { # LABEL COMMAND...
    local label=$1
    shift
    rm -rf "$dest"
    mkdir "$dest"
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/stderr" || die "$label failed"
    rss_lines+=("$(printf '%-38s %8s KiB' "$label" "$(tail -n 1 "$work/rss")")")
}
peak_rss_in() { # LABEL FOLDER ARG...: tarvel ARG... -o $dest on every file of FOLDER
    local label=$1 folder=$2
    shift 2
    rm -rf "$dest"
    mkdir "$dest"
    in_folder "$folder" /usr/bin/time -f %M -o "$work/rss" "$tarvel" "$@" -o "$dest" \
        >/dev/null 2>"$work/stderr" || die "$label failed"
    rss_lines+=("$(printf '%-38s %8s KiB' "$label" "$(tail -n 1 "$work/rss")")")
}
if ((have_time)) && [[ $CASES == all || $CASES == many ]]; then
    log "measuring peak memory"
    if [[ $CASES == all ]]; then
        peak_rss "tarvel unix2dos text-lf" "$tarvel" unix2dos -o "$dest" "$data/text-lf"
        peak_rss "tarvel dos2unix text-crlf" "$tarvel" dos2unix -o "$dest" "$data/text-crlf"
        peak_rss "tarvel unix2dos u16-lf" "$tarvel" unix2dos -o "$dest" "$data/u16-lf"
        repeat "$data/text-lf" | /usr/bin/time -f %M -o "$work/rss" "$tarvel" unix2dos |
            cat >/dev/null || die "tarvel unix2dos in a pipe failed"
        rss_lines+=("$(printf '%-38s %8s KiB' "tarvel unix2dos $pipe_case" "$(tail -n 1 "$work/rss")")")
    fi
    peak_rss_in "tarvel unix2dos small x$nsmall" "$data/small" unix2dos
    peak_rss_in "tarvel unix2dos tiny x$ntiny" "$data/tiny" unix2dos
    peak_rss_in "tarvel -j 1 tiny x$ntiny" "$data/tiny" unix2dos -j 1
    peak_rss_in "tarvel -j 32 tiny x$ntiny" "$data/tiny" unix2dos -j 32
    peak_rss_in "tarvel unix2dos tree x$ntree" "$data/tree" unix2dos
fi
rm -rf "$dest"

# --- report -----------------------------------------------------------------------------
fs=$(df -PT "$work" | awk 'NR == 2 { print $2 " on " $1 " (" $7 ")" }')
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
mem=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 2^20; exit }' /proc/meminfo)
{
    echo "tarvel benchmark: $($tarvel --version 2>/dev/null | head -n 1 || echo '?') ($tarvel)"
    echo "machine: $(nproc) cpus, ${cpu:-unknown cpu}, $mem RAM, Linux $(uname -r)"
    echo "work folder: $fs"
    echo "SCALE=$SCALE, best of $RUNS runs, warm page cache, fresh output files; data made in $(awk -v u="$gen_us" 'BEGIN { printf "%.1f", u / 1e6 }') s"
    if ((peers)); then echo "peers: $(unix2dos --version 2>&1 | head -n 1), $(tr --version | head -n 1)"; fi
    echo
    awk -F'\t' '
        { case_[NR] = $1; bytes[NR] = $2; tool[NR] = $3; us[NR] = $4; note[NR] = $5
          if ($3 == "cat" || $3 == "cp -r") base[$1] = $4 }
        END {
            printf "%-14s %9s  %-18s %8s %7s %8s\n", "case", "MiB", "tool", "seconds", "ratio", "MB/s"
            for (i = 1; i <= NR; i++) {
                if (i > 1 && case_[i] != case_[i - 1]) print ""
                ratio = base[case_[i]] > 0 ? sprintf("%.2f", us[i] / base[case_[i]]) : "-"
                mbs = us[i] > 0 ? bytes[i] / us[i] : 0
                printf "%-14s %9.1f  %-18s %8.3f %7s %8.0f%s\n", case_[i], bytes[i] / 2^20, tool[i],
                    us[i] / 1e6, ratio, mbs, note[i] == "" ? "" : "  (" note[i] ")"
            }
        }' "$rows"
    echo "ratio: time / time of 'cat IN > OUT' on the same input (folders of many files: 'cp -r'"
    echo "       of the folder; pipe: 'cat' in tarvel's place between the two pipes); 1 cpu:"
    echo "       tarvel under 'taskset -c $ONE_CPU'"
    if [[ -s $pair_rows ]]; then
    echo
    echo "tarvel against its reference, each pair in turn in the same run (best of $RUNS):"
    awk -F'\t' '
        BEGIN { printf "%-36s %-20s %9s %9s %7s\n", "case", "reference", "ref s", "tarvel s", "ratio" }
        { printf "%-36s %-20s %9.3f %9.3f %7.2f\n", $1, $2, $3 / 1e6, $4 / 1e6, ($3 > 0 ? $4 / $3 : 0) }
    ' "$pair_rows"
    echo "load while measured: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes)"
    fi
    if ((${#rss_lines[@]})); then
        echo
        echo "peak memory (max RSS):"
        printf '  %s\n' "${rss_lines[@]}"
    fi
    if ((${#notes[@]})); then
        echo
        printf 'note: %s\n' "${notes[@]}"
    fi
} >"$work/report"

cat "$work/report"
if [[ -n $OUT ]]; then
    cp "$work/report" "$OUT"
fi
