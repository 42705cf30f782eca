#!/usr/bin/env bash
# The Windows build's serial code under wine, with the simulated stations on this
# machine's pseudo-terminals registered as COM ports:
#   windows_serial_test.sh LINUX_BUILD WINDOWS_BUILD
# LINUX_BUILD holds the station server (vedrikon-station-server), WINDOWS_BUILD the Windows
# test programs. Under Debian's own wine, which sees none of the machine's serial devices
# (scripts/without_serial_devices.sh): the COM ports it knows are the stations' alone.
#
# Each COM course runs twice, on two kinds of driver, each run served by a station server of
# its own and its test program in a throwaway prefix of its own that lists that run's
# pseudo-terminals as COM ports (COM3-COM15 in the demo's order):
#   modem  the modem-line library loaded into wine (tests/wine/pty_modem_lines.c): the
#          terminals have modem lines, and DTR is passed on to the station server, whose
#          stations restart when it rises;
#   bare   no library: wine refuses every modem-line query and every DTR change on the
#          terminal, as a driver without modem lines does; the stations restart whenever
#          their terminal is opened (the server's --restart-on-open).
# Both must end the same. The courses:
#   exchange  every fault kind on a COM port (vedrikon_com_tests)
#   healthy   the operator's whole path over thirteen stations (vedrikon_e2e_tests)
#   faults    sync all with a silent, an unplugged and a busy station (vedrikon_e2e_tests)
#   demo      the whole path over the Windows demo's own course, the cable inside the
#             program (no COM port, no server, no driver: run once)
# The runs go side by side: their tests mostly wait.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)

# What each course's server is given, and which tests run over it.
# VEDRIKON_SERIAL_COURSES picks some of them (e.g. "healthy"), VEDRIKON_SERIAL_DRIVERS some
# of the drivers (e.g. "bare").
read -r -a courses <<<"${VEDRIKON_SERIAL_COURSES:-exchange healthy faults demo}"
read -r -a drivers <<<"${VEDRIKON_SERIAL_DRIVERS:-modem bare}"
declare -A server_options=(
    [exchange]="--stations 1,2,3,4,5,6,7,8,9,14 --cyrillic-port --fault 2:silent --fault 3:banner-only
                --fault 4:late --fault 5:wrong-id --fault 6:garbage --fault 7:flood --fault 8:unplug
                --fault 9:busy"
    [healthy]=""
    [faults]="--fault 2:silent --fault 6:unplug --fault 10:busy"
    [demo]="none"  # no server: the stations are inside the program
)
declare -A test_program=(
    [exchange]="tests/vedrikon_com_tests.exe"
    [healthy]="tests/vedrikon_e2e_tests.exe --gtest_filter=*HealthyCourse*"
    [faults]="tests/vedrikon_e2e_tests.exe --gtest_filter=*ThreeFaultyStations*"
    [demo]="tests/vedrikon_e2e_tests.exe --gtest_filter=*HealthyCourse*"
)
# Longer than any course takes; a hang ends as a failure rather than a stuck CI run.
test_limit=900

# Every run: COURSE-DRIVER, or the demo alone.
runs=()
for course in "${courses[@]}"; do
    if [ "${server_options[$course]}" = none ]; then runs+=("$course"); continue; fi
    for driver in "${drivers[@]}"; do runs+=("$course-$driver"); done
done
course_of() { printf '%s' "${1%-*}"; }
driver_of() { case $1 in *-*) printf '%s' "${1##*-}" ;; esac; }

# Out of sight of the machine's serial devices: one run's tests in a prefix of its own. Its folder holds ports.txt
# (the server's "PORT DEVICE ID FAULT" lines, each DEVICE a link of the server's in ports/
# to a station's terminal), course.json (the server's snapshot) and, for the modem driver,
# modem-lines (the name of the server's DTR socket); the program's output goes to test.log.
# Wine knows each COM port by its link, which the server removes when the station is
# unplugged: the port is then missing, whatever new terminal of another program takes the
# terminal's number.
run_in_prefix() {
    local windows_build=$1 run=$2 run_dir=$3 library=$4
    local course pairs=() port device
    course=$(course_of "$run")
    # shellcheck source=scripts/wine_prefix.sh
    source "$here/wine_prefix.sh"
    if [ "${server_options[$course]}" = none ]; then
        QT_QPA_PLATFORM=offscreen timeout "$test_limit" wine $windows_build/${test_program[$course]} \
            >"$run_dir/test.log" 2>&1
        return
    fi
    while read -r port device _; do
        [ "$port" = ready ] && continue
        # Some drivers list a port with Cyrillic look-alike letters; wine knows it by its
        # Latin name, which the program repairs the listed one to.
        port=$(printf '%s' "$port" | sed 's/С/C/g; s/О/O/g; s/М/M/g')
        pairs+=("$port=$device")
    done <"$run_dir/ports.txt"
    wine_serial_ports "${pairs[@]}"
    if [ "$(driver_of "$run")" = modem ]; then
        export LD_PRELOAD=$library PTY_MODEM_LINES_NOTIFY
        PTY_MODEM_LINES_NOTIFY=$(cat "$run_dir/modem-lines")
    fi
    VEDRIKON_COM_COURSE=$(winepath -w "$run_dir/course.json") QT_QPA_PLATFORM=offscreen \
        timeout "$test_limit" wine $windows_build/${test_program[$course]} >"$run_dir/test.log" 2>&1
}

if [ "${1:-}" = --in-wine ]; then
    shift
    windows_build=$1 work=$2 library=$3
    unset DISPLAY WAYLAND_DISPLAY  # headless: Qt's offscreen platform
    pids=()
    for run in "${runs[@]}"; do
        (set +e
         (set -e; run_in_prefix "$windows_build" "$run" "$work/$run" "$library")
         echo $? >"$work/$run/status") &
        pids+=($!)
    done
    wait "${pids[@]}" || true
    exit 0
fi

linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
work=$windows_build/serial-test
server=$linux_build/tests/vedrikon-station-server
[ -x "$server" ] || { echo "windows_serial_test: no station server in $linux_build" >&2; exit 1; }
# Wine lists the machine's own serial devices as COM ports too: kept out of its sight.
in_wine=(bash scripts/without_serial_devices.sh)
rm -rf "$work"
mkdir -p "$work"
started=$SECONDS

# The modem-line library, loaded into wine's processes.
library=$work/pty_modem_lines.so
(cd "$repo" && gcc -shared -fPIC -O2 -Wall -Wextra -Werror \
    -o "$library" tests/wine/pty_modem_lines.c -ldl)

servers=()
stop_servers() {
    local pid
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_servers EXIT
# A station is a computer of its own, whose answers the tool's load does not delay: the
# servers run ahead of the test programs where the system allows it (as root).
ahead=()
[ "$(id -u)" = 0 ] && ahead=(nice -n -10)
for run in "${runs[@]}"; do
    folder=$work/$run
    course=$(course_of "$run")
    mkdir -p "$folder/ports"
    [ "${server_options[$course]}" = none ] && continue
    if [ "$(driver_of "$run")" = modem ]; then
        echo "vedrikon-$run-$$" >"$folder/modem-lines"
        driver_option=(--modem-lines "vedrikon-$run-$$")
    else
        driver_option=(--restart-on-open)
    fi
    # shellcheck disable=SC2086  # the options are words
    "${ahead[@]}" "$server" ${server_options[$course]} --snapshot "$folder/course.json" \
        "${driver_option[@]}" --port-links "$folder/ports" \
        >"$folder/ports.txt" 2>"$folder/server.log" &
    servers+=($!)
done
for run in "${runs[@]}"; do
    [ "${server_options[$(course_of "$run")]}" = none ] && continue
    for _ in $(seq 100); do grep -qx ready "$work/$run/ports.txt" && break; sleep 0.1; done
    if ! grep -qx ready "$work/$run/ports.txt"; then
        echo "windows_serial_test: the $run run's server did not start:" >&2
        cat "$work/$run/server.log" >&2
        exit 1
    fi
done

(cd "$repo" && VEDRIKON_SERIAL_COURSES="${courses[*]}" VEDRIKON_SERIAL_DRIVERS="${drivers[*]}" \
    "${in_wine[@]}" bash scripts/windows_serial_test.sh --in-wine "$windows_build" "$work" "$library")
stop_servers
trap - EXIT

failed=0
for run in "${runs[@]}"; do
    course=$(course_of "$run")
    status=$(cat "$work/$run/status" 2>/dev/null || echo "none")
    echo "=== $run run (${test_program[$course]##*/}): exit status $status"
    if [ "$status" = 0 ]; then
        grep -E '^\[  (PASSED|SKIPPED) +\]|^station clocks' "$work/$run/test.log" || true
    else
        failed=1
        cat "$work/$run/test.log" 2>/dev/null || true
    fi
    if grep -q '^\[  SKIPPED \]' "$work/$run/test.log" 2>/dev/null; then
        echo "windows_serial_test: tests were skipped in the $run run" >&2
        failed=1
    fi
done
echo "=== Windows serial tests under $(wine --version): $([ $failed = 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s"
exit $failed
