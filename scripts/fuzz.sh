#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/) with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each for a bounded time, all at once,
# from its seed corpus (tests/fuzz/corpus/<target>/, never written to: what a run learns
# goes to build-fuzz/corpus/<target>/). Any crash, sanitizer report, time-out or memory
# blow-up fails the run; the input that caused it is kept in build-fuzz/artifacts/<target>/.
#   fuzz.sh [seconds per target] [jobs to build with]     (defaults: 60, nproc)
# FUZZ_STEPS picks "build" or "run" alone (default: both); FUZZ_TARGETS the targets
# (default: all four).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
jobs=${2:-$(nproc)}
steps=${FUZZ_STEPS:-build run}
dir=build-fuzz
read -r -a targets <<< "${FUZZ_TARGETS:-station_reply config_loader device_database markup}"

# Largest input per target: what a real file or reply of its kind may reach, with room. A
# station's reply is read whole from what waits (a few hundred bytes at most); the
# configuration file holds a few kilobytes; the database is tried in small pages.
declare -A max_len=([station_reply]=4096 [config_loader]=65536 [device_database]=65536
                    [markup]=8192)

if [[ $steps == *build* ]]; then
    command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (scripts/bootstrap.sh)" >&2; exit 1; }
    # -O1 and line tables, as the sanitizer builds; UBSan stops at its first report, so
    # libFuzzer sees it as a crash.
    cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" \
        -DVEDRIKON_SANITIZE=fuzzer-no-link,address,undefined \
        -DVEDRIKON_TESTS=OFF -DVEDRIKON_FUZZ=ON -DVEDRIKON_WERROR=ON >/dev/null
    cmake --build "$dir" -j "$jobs" --target vedrikon_fuzz_targets
fi
[[ $steps == *run* ]] || exit 0

supp="$root/tests/reliability"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
# The files an input becomes go to memory where it can: the savers sync what they write,
# which on a disk would cost more than the rest of the input's run.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

pids=()
for target in "${targets[@]}"; do
    corpus="$dir/corpus/$target"
    artifacts="$dir/artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    # The standard output of the program's own lines is closed (-close_fd_mask=1): the
    # loader writes a console line for every damaged file. Reports go to standard error.
    "$dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
        -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "tests/fuzz/corpus/$target" \
        >"$dir/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if wait "${pids[$i]}"; then
        result=ok
    else
        result=FAILED
        status=1
    fi
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$dir/$target.log" | tail -n 1)
    took=$(sed -nE 's/^Done [0-9]+ runs in ([0-9]+) second.*/\1/p' "$dir/$target.log" | tail -n 1)
    units=$(find "$dir/corpus/$target" -type f | wc -l)
    echo "fuzz $target: $result, ${runs:-?} executions in ${took:-?} s, corpus $units inputs"
    if [ $result = FAILED ]; then
        tail -n 60 "$dir/$target.log" | cut -c 1-300
        ls -l "$dir/artifacts/$target/" || true
    fi
done
exit $status
