#!/usr/bin/env bash
# Checks that the version is the same everywhere a user or a packager reads it: the program's
# --version, the newest release of the AppStream data, and the top of the package's changelog.
# Usage: release_test.sh VERSION TARVEL METAINFO CHANGELOG
set -uo pipefail
version=$1 tarvel=$2 metainfo=$3 changelog=$4
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

said=$("$tarvel" --version | head -n 1)
[ "$said" = "tarvel $version" ] || fail "tarvel --version says '$said', not 'tarvel $version'"

newest=$(grep -m 1 -oE '<release [^>]*version="[^"]*"' "$metainfo" | sed -E 's/.*version="([^"]*)"/\1/')
[ "$newest" = "$version" ] ||
    fail "the newest release in $(basename "$metainfo") is '$newest', not $version: add a <release>"

top=$(head -n 1 "$changelog")
[[ $top == "tarvel ($version) "* ]] ||
    fail "packaging/changelog begins '$top', not 'tarvel ($version)': add an entry"

[ "$failures" -eq 0 ] || exit 1
echo "release: version $version everywhere"
