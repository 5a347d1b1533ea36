#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it; with --fix,
# formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is needed (Debian: clang-format)" >&2; exit 1; }
mapfile -t files < <(find src tests tools -name '*.cpp' -o -name '*.h' | sort)
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
  echo "${#files[@]} files formatted as .clang-format says"
fi
