#!/usr/bin/env bash
# Fails when clang-tidy (the checks of the repository's .clang-tidy) finds anything in a C++ source
# of src/, tests/, bench/ or fuzz/, and prints each finding. The Windows sources (under windows/,
# src/win32, tests/win32, and windows_*.cpp) are left out: they are not in a Linux build.
#
# The compile database is the ci preset's, configured (never built) in build/tidy with the fuzz
# targets added, which the ci build leaves out. No header is generated at build time, so a
# configure is all clang-tidy needs.
#
# Usage: scripts/check-tidy.sh [FILE...]   (default: every source)
# JOBS sets how many clang-tidy processes run side by side (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
given=()
for source in "$@"; do
    given+=("$(realpath --relative-to="$root" "$source")")
done
cd "$root"
scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
build=build/tidy

cmake --preset ci -B "$build" -DTARVEL_FUZZ=ON -DTARVEL_FUZZ_FLAGS= >/dev/null

if [ ${#given[@]} -gt 0 ]; then
    sources=("${given[@]}")
else
    mapfile -t sources < <(git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' |
        grep -Ev '(^|/)windows/|^src/win32/|^tests/win32/|(^|/)windows_[^/]*$')
fi

# A source the database lacks would be checked without its flags, or not at all: say so.
missing=()
for source in "${sources[@]}"; do
    grep -qF "\"file\": \"$PWD/$source\"" "$build/compile_commands.json" || missing+=("$source")
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "tidy: not in the compile database of $build (not built on Linux?):" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
fi

# One clang-tidy a source. A source's findings go to a file of its own, printed once every
# source is done, so that the findings of sources checked side by side do not interleave.
findings=$(mktemp -d)
trap 'rm -rf "$findings"' EXIT
status=0
# shellcheck disable=SC2016 # the inner shell expands them
printf '%s\0' "${sources[@]}" |
    xargs -0 -P "$jobs" -I {} sh -c '
        out="$3/$(printf %s "$2" | tr / _)"
        clang-tidy --quiet -p "$1" "$2" > "$out" 2>&1 && exec rm "$out"
        exit 1' sh "$build" {} "$findings" || status=1
if [ $status -ne 0 ]; then
    # clang-tidy's count of the compiler's warnings it read past is no finding.
    grep -hv ' warnings\? generated\.$' "$findings"/* >&2 || true
    echo "tidy: findings in $(find "$findings" -type f | wc -l) of ${#sources[@]} sources" >&2
    exit 1
fi
echo "tidy: ${#sources[@]} sources without a finding"
