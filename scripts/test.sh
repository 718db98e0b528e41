#!/usr/bin/env bash
# Builds and runs every test: scripts/test.sh [preset ...], by default the release preset alone.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

[ $# -gt 0 ] || set -- release
scripts/bootstrap.sh
for preset in "$@"; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset" --timeout 300
done
