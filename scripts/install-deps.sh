#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, if any is missing.
# Usage: scripts/install-deps.sh [extra-package ...]
set -euo pipefail

# The test from outside (tests/outside) also runs awk, cmp, setpriv and prlimit; librsvg2-bin
# renders the icons; desktop-file-utils, appstream, groff-base and bash-completion check the
# installed data files. The window's accessibility test (tests/atspi) reads it over AT-SPI on a
# virtual X server: xvfb, x11-utils, dbus (dbus-run-session), at-spi2-core (the accessibility
# bus and registry) and python3-pyatspi (the client). libeditorconfig-dev is the EditorConfig
# library that reads .editorconfig files. fonts-dejavu-extra has the bold face of the window's
# captions (DejaVu Sans Condensed Bold). clang-format and clang-tidy (the lint stage) are
# Debian's defaults, both of one LLVM release.
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
          qt6-base-dev-tools libeditorconfig-dev fonts-wine fonts-dejavu-extra mawk diffutils
          util-linux librsvg2-bin
          desktop-file-utils
          appstream groff-base bash-completion xvfb x11-utils dbus at-spi2-core python3-pyatspi
          acl attr e2fsprogs qemu-user git pre-commit clang-format clang-tidy
          "$@")
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
