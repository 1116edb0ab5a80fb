#!/usr/bin/env bash
# Builds the Debian package and tests it as a user gets it: its files against the install list,
# its desktop entry, AppStream data and manual page through their validators, lintian (no error
# and no warning allowed; every tag is printed), then a clean Debian root made by mmdebstrap,
# holding only the base system, apt and what apt installs for the package, in which
# scripts/package-root-test.sh runs the installed programs and opens the window.
# Usage: scripts/package.sh   (as root, or with sudo; the .deb stays in build/package/)
# The Debian packages downloaded for the clean root are kept in build/package-root/ for the next
# run on this machine; a fresh clone downloads them (about 100 MB).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

say() { echo "package: $*"; }
fail() {
    echo "package: FAILED: $*" >&2
    exit 1
}

scripts/install-deps.sh dpkg-dev lintian mmdebstrap xvfb xauth x11-utils xdotool openbox imagemagick
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
started=$(date +%s)

# --- Build.
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
rm -f build/package/tarvel_*.deb
cpack --preset package >/dev/null
debs=(build/package/tarvel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single tarvel_*.deb"
deb=$top/${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
built=$(date +%s)
say "built $deb"
say "Depends: $(dpkg-deb -f "$deb" Depends)"

# --- Its files: those of any install, under /usr, with the licence in Debian's form.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e 's|^|/usr/|' -e 's|/usr/share/doc/tarvel/LICENSE|/usr/share/doc/tarvel/changelog.gz\n/usr/share/doc/tarvel/copyright|' \
    data/tests/installed-files.txt | LC_ALL=C sort >"$work/wanted"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}' | LC_ALL=C sort >"$work/packaged"
diff "$work/wanted" "$work/packaged" >"$work/files.diff" ||
    fail "the package's files differ from data/tests/installed-files.txt (< wanted, > packaged): $(cat "$work/files.diff")"
say "$(wc -l <"$work/packaged") files, as listed"

# --- Its data files, as installed.
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work"/contents/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/contents/usr/share/metainfo/*.metainfo.xml
zcat "$work/contents/usr/share/man/man1/tarvel.1.gz" >"$work/tarvel.1"
warnings=$(groff -ww -man -z "$work/tarvel.1" 2>&1)
[ -z "$warnings" ] || fail "groff on the packaged manual page: $warnings"
say "the desktop entry, AppStream data and manual page pass their validators"

# --- lintian.
status=0
lintian --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    status=$?
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/    lintian: /' || true
[ "$status" -eq 0 ] || fail "lintian found errors or warnings (exit $status)"
say "lintian: no error, no warning; $(grep -cE '^[IPX]: ' "$work/lintian.log" || true) notes (I: info, P: pedantic)"
linted=$(date +%s)

# --- A clean root with the package installed by apt, and the tests inside it.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
cache=$top/build/package-root/apt-archives
mkdir -p "$cache" build/package-root
screenshot=$top/build/package/installed-window.png
"${sudo[@]}" mmdebstrap --mode=root --variant=apt --skip=essential/unlink --skip=download/empty \
    --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount \
    --setup-hook='mkdir -p "$1"/var/cache/apt/archives/' \
    --setup-hook="sync-in $cache /var/cache/apt/archives/" \
    --include="$deb" \
    --customize-hook="sync-out /var/cache/apt/archives $cache" \
    --customize-hook="\"$top/scripts/package-root-test.sh\" \"\$1\" \"$version\" \"$screenshot\"" \
    "$suite" /dev/null \
    "deb http://deb.debian.org/debian $suite main" \
    "deb http://deb.debian.org/debian $suite-updates main" \
    "deb http://deb.debian.org/debian-security $suite-security main" >"$work/mmdebstrap.log" 2>&1 ||
    { grep -v '^I: ' "$work/mmdebstrap.log" | tail -n 60; fail "the clean root (log above)"; }
grep -E '^(package: |    )' "$work/mmdebstrap.log" || true
finished=$(date +%s)
say "PASSED in $((finished - started)) s: build $((built - started)) s, checks and lintian $((linted - built)) s, clean root $((finished - linted)) s"
