#!/usr/bin/env bash
# Builds the tests with sanitizers and runs them, each kind in its own build folder:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (leaks included): every test
#   build-tsan  ThreadSanitizer: the tests that run threads (label `threads`) and the
#               in-process simulated stations (label `sim`)
# Usage: sanitize.sh [build type] [jobs] [kinds...]   kinds: asan tsan (default: both)
# Extra CMake arguments come from SANITIZE_FLAGS (CI: -DVEDRIKON_WERROR=ON). SANITIZE_STEPS
# picks "build" or "test" alone (default: both; CI runs the ASan tests beside another tier).
# Any report fails the run: UBSan halts on its first finding, ASan/LSan/TSan exit non-zero.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build_type=${1:-RelWithDebInfo}
jobs=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)
read -r -a extra_flags <<< "${SANITIZE_FLAGS:-}"
steps=${SANITIZE_STEPS:-build test}

supp="$root/tests/reliability"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
# Qt comes from the distribution, uninstrumented: its own threads (the global thread pool
# that converts images while the window paints) hand work over through futexes ThreadSanitizer
# cannot see. Accesses made inside such libraries are not checked; ours all are.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp"

# Sanitizer builds are for finding faults, not for speed: -O1 keeps the instrumented tests
# fast enough, and line tables (-g1) are all a report's stack needs; both compile and link
# much faster on two cores than -O2 -g.
lighter_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

# kind sanitizers ctest-selection targets...
run_kind() {
    local kind=$1 sanitizers=$2 selection=$3 dir="build-$1"
    shift 3
    if [[ $steps == *build* ]]; then
        echo "== $kind ($sanitizers) in $dir"
        cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$build_type" -DVEDRIKON_SANITIZE="$sanitizers" \
            "${lighter_flags[@]}" "${extra_flags[@]}" >/dev/null
        local targets=()
        for target in "$@"; do targets+=(--target "$target"); done
        cmake --build "$dir" -j "$jobs" "${targets[@]}"
    fi
    [[ $steps == *test* ]] || return 0
    echo "== $kind: running ${selection:-every test}"
    # ThreadSanitizer needs the classic address-space layout; newer kernels randomise mmap
    # more than its shadow mapping allows, so its tests run with randomisation off.
    local launcher=()
    if [ "$kind" = tsan ] && command -v setarch >/dev/null; then launcher=(setarch "$(uname -m)" -R); fi
    local filter=()
    [ -n "$selection" ] && filter=(-L "$selection")
    (cd "$dir" && "${launcher[@]}" ctest --output-on-failure -j "$jobs" "${filter[@]}")
}

# Only the test programs are built (and the demo, whose options a test runs): not the
# program itself nor the benchmarks.
for kind in "${kinds[@]}"; do
    case $kind in
        asan) run_kind asan address,undefined "" vedrikon_test_programs ;;
        tsan) run_kind tsan thread 'threads|sim' vedrikon_thread_tests vedrikon_sim_tests ;;
        *) echo "sanitize: unknown kind $kind (asan, tsan)" >&2; exit 2 ;;
    esac
done
