#!/usr/bin/env bash
# Builds the whole test suite with sanitizers and runs it, each kind in its own build folder:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (leaks included)
#   build-tsan  ThreadSanitizer
# Usage: sanitize.sh [build type] [jobs] [kinds...]   kinds: asan tsan (default: both)
# Any report fails the run: UBSan halts on its first finding, ASan/LSan/TSan exit non-zero.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build_type=${1:-RelWithDebInfo}
jobs=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)

supp="$root/tests/reliability"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
# Qt comes from the distribution, uninstrumented: its own threads (the global thread pool
# that converts images while the window paints) hand work over through futexes ThreadSanitizer
# cannot see. Accesses made inside such libraries are not checked; ours all are.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp"

run_kind() {
    local kind=$1 sanitizers=$2 dir="build-$1"
    echo "== $kind ($sanitizers) in $dir"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$build_type" -DVEDRIKON_SANITIZE="$sanitizers" >/dev/null
    cmake --build "$dir" -j "$jobs"
    echo "== $kind: running the suite"
    # ThreadSanitizer needs the classic address-space layout; newer kernels randomise mmap
    # more than its shadow mapping allows, so its tests run with randomisation off.
    local launcher=()
    if [ "$kind" = tsan ] && command -v setarch >/dev/null; then launcher=(setarch "$(uname -m)" -R); fi
    (cd "$dir" && "${launcher[@]}" ctest --output-on-failure -j "$jobs")
}

for kind in "${kinds[@]}"; do
    case $kind in
        asan) run_kind asan address,undefined ;;
        tsan) run_kind tsan thread ;;
        *) echo "sanitize: unknown kind $kind (asan, tsan)" >&2; exit 2 ;;
    esac
done
