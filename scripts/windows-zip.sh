#!/usr/bin/env bash
# Packs the Windows programs built by scripts/windows.sh into one zip: a folder for 64-bit and
# one for 32-bit Windows, each with tarvel.exe and (once built) tarvel-window.exe, stripped of
# their debugging symbols, and a short README and the licence with Windows line breaks.
# Usage: scripts/windows-zip.sh BUILD_FOLDER (build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath "$1")
version=$(sed -n 's/^project(tarvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=tarvel-$version-windows
stage=$out/zip/$name
rm -rf "$out/zip"
mkdir -p "$stage"

for pair in "x86_64 64-bit" "i686 32-bit"; do
    read -r arch folder <<<"$pair"
    mkdir -p "$stage/$folder"
    for program in tarvel tarvel-window; do
        built=$out/$arch/bin/$program.exe
        [ -f "$built" ] || continue
        "$arch-w64-mingw32-strip" -o "$stage/$folder/$program.exe" "$built"
    done
    [ -f "$stage/$folder/tarvel.exe" ] || { echo "no $arch tarvel.exe in $out"; exit 1; }
done
sed 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"

rm -f "$out/$name.zip"
(cd "$out/zip" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
echo "$out/$name.zip"
