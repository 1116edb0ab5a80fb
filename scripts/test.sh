#!/usr/bin/env bash
# Builds Tarvel and runs every test: the optimised build with warnings as errors, the same tests
# under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, and under
# ThreadSanitizer, then the window driven end to end on a virtual X server, the Debian package
# built, linted and tested in a clean Debian root, the Windows programs cross-built for 32-bit and
# 64-bit Windows with their tests run under Wine (scripts/windows.sh), and the fuzz targets for a
# bounded time each.
# FUZZ_SECONDS sets the time per fuzz target (default 20; 0 skips fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

# The tsan test preset leaves out the window's tests (label "qt"): Qt itself is not built with
# ThreadSanitizer, which then reports races between Qt's own threads.
for preset in ci asan tsan; do
    echo "== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: test"
    ctest --preset "$preset" -j "$jobs"
done

echo "== end to end: the window on a virtual X server"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" >/dev/null
scripts/e2e.sh

echo "== package: build, lintian, and the installed package in a clean Debian root"
scripts/package.sh

echo "== windows: the cross build, its tests and the batch program under Wine, the zip"
JOBS=$jobs scripts/windows.sh

fuzz_seconds=${FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" -gt 0 ] && [ -x scripts/fuzz.sh ]; then
    echo "== fuzzing, $fuzz_seconds s a target"
    scripts/fuzz.sh "$fuzz_seconds"
fi
