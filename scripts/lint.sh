#!/usr/bin/env bash
# clang-format and clang-tidy over the sources: scripts/lint.sh [commit] looks only at what changed since that commit.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

for tool in clang-format clang-tidy; do
    command -v "$tool" >/dev/null 2>&1 || { echo "lint: $tool is not installed" >&2; exit 1; }
done
if [ $# -gt 0 ]; then
    mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.hpp')
else
    mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
fi
[ ${#files[@]} -gt 0 ] || exit 0
clang-format --dry-run -Werror "${files[@]}"
cmake --preset release >/dev/null
sources=()
for file in "${files[@]}"; do [[ $file == Sources/*.cpp ]] && sources+=("$file"); done
[ ${#sources[@]} -eq 0 ] || printf '%s\0' "${sources[@]}" | xargs -0 -n 4 -P "$(nproc)" clang-tidy -p build/release --quiet
