#!/usr/bin/env bash
# Runs a build's tests with ctest in two rounds, and fails if either failed:
#   run_tests.sh BUILD_DIR JOBS [ctest options...]
# First the operator's whole paths (label e2e), side by side and alone: they wait on the
# stations most of the time, but they check every station's clock to 100 ms, and busy tests
# beside them on two cores once delayed a time-set by 200 ms. Then every other test. The
# last lines are the second round's summary.
set -uo pipefail
dir=$1 jobs=$2
shift 2
cd "$dir" || exit 1
status=0
if ctest -N -L e2e "$@" | grep -q '^Total Tests: [1-9]'; then
    ctest --output-on-failure -j "$jobs" -L e2e "$@" || status=1
fi
ctest --output-on-failure -j "$jobs" -LE e2e "$@" || status=1
exit $status
