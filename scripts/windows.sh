#!/usr/bin/env bash
# Builds the Windows programs and runs their tests under Wine: installs what it needs (mingw-w64,
# Wine with its 32-bit part, the Tahoma font), cross-builds 64-bit and 32-bit Windows into
# build/windows/x86_64 and build/windows/i686, runs each test program under Wine and reads its
# report, runs the batch program on real files, drives the window when scripts/windows-e2e.sh
# is there, and packs the programs into build/windows/tarvel-VERSION-windows.zip.
# JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
jobs=${JOBS:-$(nproc)}
arches=(x86_64 i686)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# A 32-bit program needs Wine's 32-bit part, and Debian's i386 packages for that; without it a
# 32-bit exe fails while wine still exits 0.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
    "${sudo[@]}" apt-get update -qq
fi
# procps: pgrep finds the Windows program to stop in the batch check.
scripts/install-deps.sh g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386 fonts-wine \
    procps

echo "== windows: build"
for arch in "${arches[@]}"; do
    # The EditorConfig library, from Debian's sources (made once, then kept).
    JOBS=$jobs scripts/windows-editorconfig.sh "$arch" "$out/editorconfig-$arch"
    cmake -G Ninja -S "$root" -B "$out/$arch" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_WERROR=ON \
        -DTARVEL_EDITORCONFIG_PREFIX="$out/editorconfig-$arch" >/dev/null
    cmake --build "$out/$arch" -j "$jobs"
done

# One 64-bit prefix runs both kinds of program. The overrides keep Wine from offering to
# download Mono and Gecko, and a crash from waiting in the debugger.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== windows: a Wine prefix"
    WINEARCH=win64 timeout 180 wineboot -i
    # Debian's Wine does not read its own fonts folder: the window's Tahoma goes into the prefix.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi
stop_wine() { timeout 30 wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

# Runs a test program under Wine and judges it by its XML report, not by wine's exit status
# alone: a program that never started writes no report. Its tests that hold Linux paths are
# left out (the stand-in dialogs compose paths with the platform's separator).
linux_path_tests=$(printf '%s:' \
    CommonDialogsTest.WritesTheAnswerInTheExplorerFormatAndLeavesTheRestOfTheBuffer \
    CommonDialogsTest.AnAnswerTooLargeIsKeptUntilABufferLargeEnoughCollectsIt \
    CommonDialogsTest.AKeptAnswerIsDroppedByAnotherRequestOrOnDemand \
    CommonDialogsTest.AnAnswerThatFillsTheBufferExactlyIsWritten \
    ShowOpenFilesTest.ChosenFilesReachTheCallerByteForByte \
    ShowOpenFilesTest.ASelectionTooLargeForTheBufferArrivesCompleteFromOneChooser \
    ShowOpenFilesTest.OnePathTooLargeForTheBufferArrivesToo \
    'FileBuffers/ParseOpenFilesAnswerTest.*')
failed=0
run_tests() {
    local arch=$1 program=$2 name report log
    name=$(basename "$program" .exe)
    report=$out/reports/$arch-$name.xml
    log=$out/reports/$arch-$name.log
    rm -f "$report"
    local status=0 attempt
    # A program Wine could not start at all (no report, not a line of GoogleTest's) is started
    # once more: that is Wine's hiccup on a busy machine, not a test's outcome. A program that
    # started is judged by its first run.
    for attempt in 1 2; do
        status=0
        (cd "$out/reports" &&
            timeout 300 wine "$program" --gtest_brief=1 --gtest_output="xml:$arch-$name.xml" \
                --gtest_filter="-$linux_path_tests" \
                >"$log" 2>&1) || status=$?
        [ ! -s "$report" ] && ! grep -q '^\[' "$log" && [ "$attempt" -eq 1 ] || break
        echo "note: $arch $name did not start under Wine (exit status $status); starting it again"
    done
    local summary
    summary=$(grep -o -m1 '<testsuites tests="[0-9]*" failures="[0-9]*" disabled="[0-9]*" errors="[0-9]*"' \
        "$report" 2>/dev/null || true)
    local tests failures errors
    tests=$(sed -n 's/.*tests="\([0-9]*\)".*/\1/p' <<<"$summary")
    failures=$(sed -n 's/.*failures="\([0-9]*\)".*/\1/p' <<<"$summary")
    errors=$(sed -n 's/.*errors="\([0-9]*\)".*/\1/p' <<<"$summary")
    if [ "$status" -ne 0 ] || [ -z "$tests" ] || [ "$tests" -eq 0 ] || [ "$failures" -ne 0 ] ||
        [ "$errors" -ne 0 ]; then
        echo "FAILED: $arch $name (exit status $status, report: ${summary:-none})"
        tail -n 40 "$log"
        failed=1
        return
    fi
    echo "passed: $arch $name, $tests tests"
}

echo "== windows: tests under Wine"
mkdir -p "$out/reports"
for arch in "${arches[@]}"; do
    while IFS= read -r program; do
        run_tests "$arch" "$program"
    done < <(find "$out/$arch/tests" -name '*_test.exe' | sort)
done

echo "== windows: the batch program under Wine"
for arch in "${arches[@]}"; do
    bash scripts/windows-batch.sh "$out/$arch/bin/tarvel.exe" || failed=1
done

# The window driven from outside gets the build folder here, and the prefix in WINEPREFIX.
if [ -f scripts/windows-e2e.sh ]; then
    echo "== windows: the window under Wine"
    TARVEL_WINDOWS_BUILD=$out bash scripts/windows-e2e.sh || failed=1
fi

[ "$failed" -eq 0 ] || { echo "The Windows stage failed."; exit 1; }

echo "== windows: the zip"
bash scripts/windows-zip.sh "$out"
