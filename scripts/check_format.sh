#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from .clang-format: the code is formatted
# once and stays so. `scripts/check_format.sh --fix` formats in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
else
    clang-format --dry-run -Werror "${files[@]}"
fi
