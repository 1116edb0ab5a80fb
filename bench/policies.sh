#!/usr/bin/env bash
# What the line-break policy costs on many files: 10,000 small text files (FOLDERS folders of
# FILES files, default 100 x 100, in nested pairs, six kinds of name) once in a git work tree with
# .gitattributes (at the top and in a subfolder) and .editorconfig files (one at the top whose
# sections name extensions and whole names, and one in a subfolder whose section names a folder,
# so that its files are each asked of the library), and once as a plain twin without any policy
# file and outside git. For each: the census of every file (what `info` and `check` read anyway)
# and the lookup of every file's policy in one batch, by bench/policies/policy_lookup, best of
# RUNS, every run with a fresh lookup (git started again, every .editorconfig read again). The
# report gives the lookup's share of the census. The answers are checked against what the files
# say, so a fast wrong lookup fails the script.
# Environment: RUNS (default 7), FOLDERS, FILES, POLICY_LOOKUP (the program; default
# build/release/bench/policies/policy_lookup, built when missing), BENCH_DIR (parent of the work
# folder, default /tmp), KEEP=1 keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-7}
folders=${FOLDERS:-100}
files=${FILES:-100}
program=${POLICY_LOOKUP:-build/release/bench/policies/policy_lookup}
if [ ! -x "$program" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j 4 --target policy_lookup >/dev/null
fi
program=$(realpath "$program")
command -v git >/dev/null || { echo "policies.sh: git is needed" >&2; exit 1; }
work=$(mktemp -d "${BENCH_DIR:-/tmp}/tarvel-policies.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then echo "work folder kept: $work" >&2; else trap 'rm -rf "$work"' EXIT; fi

python3 - "$work" "$folders" "$files" <<'PY'
import os, random, sys
work, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(7)
kinds = [".c", ".h", ".txt", ".md", ".bat", ""]
for tree in ("policy", "plain"):
    names = []
    for f in range(folders):
        folder = os.path.join(work, tree, "src", f"part{f // 10}", f"sub{f % 10}")
        os.makedirs(folder, exist_ok=True)
        for i in range(files):
            kind = kinds[i % len(kinds)]
            name = os.path.join(folder, (f"file{i}" if kind else "Makefile" if i % 12 == 5 else f"NOTES{i}") + kind)
            lines = [" ".join(random.choice(["alpha", "beta", "gamma", "delta"]) for _ in range(8))
                     for _ in range(random.randint(10, 60))]
            with open(name, "w") as out:
                out.write("\n".join(lines) + "\n")
            names.append(name)
    with open(os.path.join(work, tree + ".list"), "w") as out:
        out.write("\n".join(names) + "\n")
policy = os.path.join(work, "policy")
with open(os.path.join(policy, ".gitattributes"), "w") as out:
    out.write("*.c eol=lf\n*.h eol=lf\n*.bat eol=crlf\n*.md text=auto\n")
with open(os.path.join(policy, "src", "part3", ".gitattributes"), "w") as out:
    out.write("*.txt -text\n")
with open(os.path.join(policy, ".editorconfig"), "w") as out:
    out.write("root = true\n\n[*]\ninsert_final_newline = true\n\n[*.{md,txt}]\nend_of_line = crlf\n\n"
              "[Makefile]\nend_of_line = lf\n")
with open(os.path.join(policy, "src", "part5", ".editorconfig"), "w") as out:
    out.write("[sub2/*.md]\nend_of_line = lf\n")
PY
git init -q "$work/policy"

say() { printf '%-44s %s\n' "$1" "$2"; }
best() { "$program" "$1" "$2" "$runs"; }

read -r census_policy _ < <(best census "$work/policy.list")
read -r lookup_policy spoken < <(best lookup "$work/policy.list")
read -r census_plain _ < <(best census "$work/plain.list")
read -r lookup_plain spoken_plain < <(best lookup "$work/plain.list")

# Every file but the NOTES ones (no extension, no section) has a line break from some file.
total=$(wc -l <"$work/policy.list")
notes=$(grep -c '/NOTES[0-9]*$' "$work/policy.list" || true)
[ "$spoken" -eq $((total - notes)) ] || { echo "policies.sh: $spoken of $total files have a policy, wanted $((total - notes))" >&2; exit 1; }
[ "$spoken_plain" -eq 0 ] || { echo "policies.sh: $spoken_plain files of the plain tree have a policy" >&2; exit 1; }

echo "$total files in $folders folders; best of $runs runs, seconds"
say "census, with policy files" "$census_policy"
say "policy lookup, with policy files" "$lookup_policy"
say "census, no policy files" "$census_plain"
say "policy lookup, no policy files" "$lookup_plain"
python3 - "$census_policy" "$lookup_policy" "$census_plain" "$lookup_plain" <<'PY'
import sys
cp, lp, cn, ln = map(float, sys.argv[1:])
print(f"{'lookup / census, with policy files':44s} {lp / cp:.3f}")
print(f"{'lookup / census, no policy files':44s} {ln / cn:.3f}")
print(f"{'census + lookup, with / without policy files':44s} {(cp + lp) / (cn + ln):.3f}")
PY
