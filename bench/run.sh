#!/usr/bin/env bash
# Builds the benchmarks in the given build folder and runs them all; figures go to stdout
# and to bench/results/latest.json.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j "${JOBS:-2}" --target vedrikon_benchmarks
exec /usr/bin/python3 bench/run_benchmarks.py --build "$build" "${@:2}"
