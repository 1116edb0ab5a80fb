#!/usr/bin/env bash
# Cross-builds the EditorConfig library for Windows from Debian's own sources: the source
# packages editorconfig-core and pcre2 of this Debian release (fetched by apt-get through a
# deb-src list of this script's own, nothing from anywhere else), Debian's patches applied,
# both built as static libraries with mingw-w64 (PCRE2: 8-bit only, no JIT).
# Usage: scripts/windows-editorconfig.sh ARCH PREFIX   (ARCH: x86_64 or i686)
# Leaves PREFIX/include/editorconfig/*.h and PREFIX/lib/lib{editorconfig,pcre2-8}.a, which the
# Windows build takes with -DTARVEL_EDITORCONFIG_PREFIX=PREFIX; a PREFIX already made is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
arch=$1
prefix=$(realpath -m "$2")
[ -f "$prefix/lib/libeditorconfig.a" ] && [ -f "$prefix/lib/libpcre2-8.a" ] && exit 0

scripts/install-deps.sh dpkg-dev patch
work=$root/build/windows/editorconfig-sources
mkdir -p "$work/lists/partial"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src http://deb.debian.org/debian $suite main" >"$work/sources.list"
apt_options=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent
             -o Dir::State::Lists="$work/lists" -o Debug::NoLocking=1)
if ! ls "$work"/editorconfig-core_*.orig.tar.gz "$work"/pcre2_*.dsc >/dev/null 2>&1; then
    apt-get "${apt_options[@]}" update -qq
    # editorconfig-core's orig-tests part is not served; its library needs only the main part.
    (cd "$work" && apt-get "${apt_options[@]}" source --download-only editorconfig-core pcre2) ||
        ls "$work"/editorconfig-core_*.orig.tar.gz "$work"/pcre2_*.dsc >/dev/null
fi

build=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-editorconfig.XXXXXX")
trap 'rm -rf "$build"' EXIT
dpkg-source --no-check -x "$(ls "$work"/pcre2_*.dsc | head -1)" "$build/pcre2" >/dev/null
mkdir "$build/editorconfig" "$build/editorconfig-debian"
tar xzf "$(ls "$work"/editorconfig-core_*.orig.tar.gz | head -1)" -C "$build/editorconfig" \
    --strip-components=1
tar xJf "$(ls "$work"/editorconfig-core_*.debian.tar.xz | head -1)" -C "$build/editorconfig-debian"
# Debian's patches, but those of the test suite, which is not there.
while read -r patch; do
    file=$build/editorconfig-debian/debian/patches/$patch
    if patch -d "$build/editorconfig" -p1 --dry-run -s -f <"$file" >/dev/null 2>&1; then
        patch -d "$build/editorconfig" -p1 -s -f <"$file"
    elif ! grep -q '^+++ b/tests/' "$file"; then
        echo "windows-editorconfig: Debian's patch $patch does not apply" >&2
        exit 1
    fi
done < <(grep -v '^#' "$build/editorconfig-debian/debian/patches/series" | grep .)

toolchain=$root/cmake/toolchains/mingw-$arch.cmake
cmake -G Ninja -S "$build/pcre2" -B "$build/pcre2-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON \
    -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=OFF \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build/pcre2-build" -j "${JOBS:-4}" >/dev/null
cmake --install "$build/pcre2-build" >/dev/null
cmake -G Ninja -S "$build/editorconfig" -B "$build/editorconfig-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DPCRE2_STATIC=ON \
    -DPCRE2_LIBRARY_RELEASE="$prefix/lib/libpcre2-8.a" -DPCRE2_INCLUDE_DIR="$prefix/include" \
    -DBUILD_DOCUMENTATION=OFF >/dev/null
cmake --build "$build/editorconfig-build" -j "${JOBS:-4}" --target editorconfig_static >/dev/null
mkdir -p "$prefix/include/editorconfig" "$prefix/lib"
cp "$build/editorconfig/include/editorconfig/"*.h "$prefix/include/editorconfig/"
cp "$build/editorconfig-build/lib/libeditorconfig.a" "$prefix/lib/"
echo "windows-editorconfig: $prefix"
