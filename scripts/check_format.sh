#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from .clang-format: the code is formatted
# once and stays so. `scripts/check_format.sh --fix` formats in place instead.
# One version of clang-format, 19, which Debian 12 and Debian 13 both have (the bootstrap
# installs it): versions differ in more than their options (the width of an emoji, where a
# call's arguments break), so that code one accepts another reformats, whatever
# .clang-format pins.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-19
if ! command -v "$format" >/dev/null; then
    echo "check_format: $format is not installed; run: bash scripts/bootstrap.sh" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    "$format" -i "${files[@]}"
else
    "$format" --dry-run -Werror "${files[@]}"
fi
