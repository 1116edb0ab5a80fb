#!/usr/bin/env bash
# Builds Tarvel and runs every test, in stages:
#   ci       the optimised build with warnings as errors, and its tests
#   lint     every C++ file as clang-format has it (scripts/check-format.sh), and no finding of
#            clang-tidy in the Linux sources (scripts/check-tidy.sh)
#   asan     the same tests under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer
#   tsan     the same under ThreadSanitizer, less the window's tests (Qt is not built for it)
#   e2e      the window driven end to end on a virtual X server
#   package  the Debian package built, linted and tested in a clean Debian root
#   windows  the Windows programs cross-built for 32-bit and 64-bit Windows, their tests and the
#            batch program run under Wine, the zip (scripts/windows.sh)
#   fuzz     the fuzz targets for a bounded time each
# Every stage named runs, whatever an earlier one gave; a table of the stages with their status
# and time ends the output, and the exit status is 1 when any stage failed.
#
# Usage: scripts/test.sh [STAGE...]   (default: every stage, in the order above)
# FUZZ_SECONDS sets the time per fuzz target (default 20; 0 skips fuzzing). JOBS sets the
# parallel build jobs (default: every processor).
# shellcheck disable=SC2317 # the stages are called by their names
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(ci lint asan tsan e2e package windows fuzz)
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
    if [[ " ${all_stages[*]} " != *" $stage "* ]]; then
        echo "scripts/test.sh: no stage '$stage'; the stages are: ${all_stages[*]}" >&2
        exit 2
    fi
done

scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}

# A preset's build and its tests. The tsan test preset leaves out the window's tests (label "qt").
preset_stage() {
    echo "== $1: build"
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
    echo "== $1: test"
    ctest --preset "$1" -j "$jobs"
}

stage_ci() { preset_stage ci; }
stage_lint() {
    scripts/check-format.sh
    JOBS=$jobs scripts/check-tidy.sh
}
stage_asan() { preset_stage asan; }
stage_tsan() { preset_stage tsan; }

stage_e2e() {
    echo "== e2e: the window on a virtual X server"
    # The programs of the ci build (optimised, as the ci stage made them) and the window's tests,
    # which e2e.sh also runs on its X server: after the ci stage nothing is left to build.
    cmake --preset ci >/dev/null
    cmake --build --preset ci -j "$jobs" --target tarvel tarvel-window qt_test >/dev/null
    TARVEL=build/ci/src/app/tarvel scripts/e2e.sh
}

stage_package() {
    echo "== package: build, lintian, and the installed package in a clean Debian root"
    scripts/package.sh
}

stage_windows() {
    echo "== windows: the cross build, its tests and the batch program under Wine, the zip"
    JOBS=$jobs scripts/windows.sh
}

# Exit status 77: skipped.
stage_fuzz() {
    local seconds=${FUZZ_SECONDS:-20}
    if [ "$seconds" -eq 0 ]; then
        echo "== fuzz: skipped (FUZZ_SECONDS=0)"
        return 77
    fi
    echo "== fuzz: $seconds s a target"
    scripts/fuzz.sh "$seconds"
}

# Each stage runs in a shell of its own that stops at its first failing command; the next stage
# runs all the same.
results=()
failed=0
for stage in "${stages[@]}"; do
    started=$SECONDS
    set +e
    (
        set -e
        "stage_$stage"
    )
    status=$?
    set -e
    took=$((SECONDS - started))
    case $status in
    0) verdict=ok ;;
    77) verdict=skipped ;;
    *)
        verdict="FAILED ($status)"
        failed=1
        ;;
    esac
    results+=("$(printf '%-8s  %-12s  %dm%02ds' "$stage" "$verdict" $((took / 60)) $((took % 60)))")
done

echo
echo "== stages"
printf '%-8s  %-12s  %s\n' stage status time
printf '%s\n' "${results[@]}"
exit "$failed"
