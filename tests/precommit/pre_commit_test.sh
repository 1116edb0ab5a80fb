#!/usr/bin/env bash
# The hooks of .pre-commit-hooks.yaml, run by Debian's pre-commit in a scratch repository that
# names this repository and its commit, as a user's .pre-commit-config.yaml would: tarvel-check
# fails on a CRLF file under --eol lf, tarvel-fix mends it in place, and the check then passes.
# Usage: pre_commit_test.sh TARVEL SOURCE   (the program; this repository's work tree)
set -euo pipefail
tarvel=$1 source=$2

say() { echo "pre-commit: $*"; }
fail() {
    echo "pre-commit: FAILED: $*" >&2
    exit 1
}
command -v pre-commit >/dev/null || fail "pre-commit is missing (scripts/install-deps.sh installs it)"
rev=$(git -C "$source" rev-parse HEAD 2>/dev/null) || {
    say "SKIPPED: $source is no git repository"
    exit 77
}
git -C "$source" cat-file -e "$rev:.pre-commit-hooks.yaml" 2>/dev/null ||
    fail "commit $rev holds no .pre-commit-hooks.yaml"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The hooks' language is "system": they run the tarvel on the PATH.
bin=$work/bin
mkdir "$bin"
ln -s "$(cd "$(dirname "$tarvel")" && pwd)/$(basename "$tarvel")" "$bin/tarvel"
export PATH=$bin:$PATH PRE_COMMIT_HOME=$work/cache
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.invalid
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null

repo=$work/repo
git init -q "$repo"
cd "$repo"
cat >.pre-commit-config.yaml <<CONFIG
repos:
  - repo: $source
    rev: $rev
    hooks:
      - id: tarvel-check
        args: [--eol, lf]
      - id: tarvel-fix
        args: [--eol, lf]
CONFIG
printf 'one\r\ntwo\r\n' >dos.txt
printf 'one\ntwo\n' >unix.txt
git add .pre-commit-config.yaml dos.txt unix.txt

status=0
pre-commit run tarvel-check --files dos.txt unix.txt >"$work/check.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || { cat "$work/check.log"; fail "tarvel-check passed a CRLF file under --eol lf"; }
grep -q 'dos\.txt' "$work/check.log" || { cat "$work/check.log"; fail "tarvel-check did not name dos.txt"; }
grep -q 'unix\.txt' "$work/check.log" && { cat "$work/check.log"; fail "tarvel-check named unix.txt"; }
say "tarvel-check failed on the CRLF file and named it alone"

# A hook that changes files fails by pre-commit's rule, so that the change is looked at.
pre-commit run tarvel-fix --files dos.txt unix.txt >"$work/fix.log" 2>&1 || true
[ "$(cat dos.txt)" = "$(printf 'one\ntwo')" ] && ! grep -q $'\r' dos.txt ||
    { cat "$work/fix.log"; fail "tarvel-fix left dos.txt as: $(od -c dos.txt | head -2)"; }
[ "$(od -c unix.txt)" = "$(printf 'one\ntwo\n' | od -c)" ] || fail "tarvel-fix changed unix.txt"
say "tarvel-fix mended dos.txt in place and left unix.txt alone"

pre-commit run tarvel-check --files dos.txt unix.txt >"$work/check2.log" 2>&1 ||
    { cat "$work/check2.log"; fail "tarvel-check still fails after tarvel-fix"; }
say "tarvel-check passes after tarvel-fix"
