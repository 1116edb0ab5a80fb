#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset) and runs each for SECONDS seconds on a copy of
# its corpus in fuzz/corpus/, so the repository stays as it was. Prints every target's runs and
# time; exits non-zero when a target crashes or fails to run. Crash inputs stay in the printed
# work folder.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [SECONDS]  (a positive whole number)" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

"$root/scripts/install-deps.sh" clang libclang-rt-14-dev

cmake --preset fuzz
cmake --build --preset fuzz

targets=(convert_fuzz open_files_answer_fuzz entry_split_fuzz name_array_fuzz list_find_fuzz)
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvel-fuzz-run-XXXXXX")"
failed=()
summary=()

for target in "${targets[@]}"; do
    corpus="$work/corpus/$target"
    mkdir -p "$corpus" "$work/artifacts"
    if [ -d "fuzz/corpus/$target" ]; then
        cp -R "fuzz/corpus/$target/." "$corpus/"
    fi
    log="$work/$target.log"
    echo "== $target: $seconds s"
    status=0
    # libFuzzer stops itself after max_total_time; the outer timeout is a backstop only.
    timeout -k 10 "$((seconds + 120))" "build/fuzz/fuzz/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/$target-" "$corpus" >"$log" 2>&1 || status=$?
    done_line="$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log" | tail -n 1 || true)"
    if [ "$status" -ne 0 ] || [ -z "$done_line" ]; then
        failed+=("$target")
        summary+=("$target: FAILED (exit $status)")
        echo "-- $target failed (exit $status); the end of its log:"
        tail -n 40 "$log"
    else
        summary+=("$target: ${done_line#Done }")
        echo "-- $done_line"
    fi
done

echo
echo "Summary ($seconds s per target):"
printf '  %s\n' "${summary[@]}"

if [ ${#failed[@]} -ne 0 ]; then
    echo "Crashing targets: ${failed[*]}; logs and crash inputs in $work" >&2
    exit 1
fi
rm -rf "$work"
