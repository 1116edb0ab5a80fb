#!/usr/bin/env bash
# Builds Tarvel and opens its window. Any arguments go to the program (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/src/app/tarvel "$@"
