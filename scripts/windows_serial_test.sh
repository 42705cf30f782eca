#!/usr/bin/env bash
# The Windows build through Qt Serial Port's own Windows code, under wine 10, with the
# simulated stations on this machine's pseudo-terminals registered as COM ports:
#   windows_serial_test.sh LINUX_BUILD WINDOWS_BUILD
# LINUX_BUILD holds the station server (vedrikon-station-server), WINDOWS_BUILD the Windows
# test programs; the wine 10 root must be there (scripts/bootstrap.sh wine10). As root.
#
# Each course is served by a station server of its own, and each test program runs in a
# throwaway prefix of its own that lists that course's pseudo-terminals as COM ports
# (COM3-COM15 in the demo's order), with the modem-line library loaded into wine
# (tests/wine/pty_modem_lines.c: modem lines for the terminals, and DTR passed on to the
# station server, whose stations restart when it rises). The
# courses run side by side: their tests mostly wait.
#   exchange  every fault kind on a COM port (vedrikon_com_tests)
#   healthy   the operator's whole path over thirteen stations (vedrikon_e2e_tests)
#   faults    sync all with a silent, an unplugged and a busy station (vedrikon_e2e_tests)
#   demo      the whole path over the Windows demo's own course, the cable inside the
#             program (no COM port, no server)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)

# What each course's server is given, and which tests run over it.
# VEDRIKON_SERIAL_COURSES picks some of them (e.g. "healthy").
read -r -a courses <<<"${VEDRIKON_SERIAL_COURSES:-exchange healthy faults demo}"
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

# Inside the root: one course's tests in a prefix of its own. Its folder holds ports.txt
# (the server's "PORT DEVICE ID FAULT" lines, each DEVICE a link of the server's in ports/
# to a station's terminal), course.json (the server's snapshot) and modem-lines (the name
# of the server's DTR socket); the program's output goes to test.log. Wine knows each COM
# port by its link, which the server removes when the station is unplugged: the port is
# then missing, whatever new terminal of another program takes the terminal's number.
run_course_in_root() {
    local windows_build=$1 course=$2 course_dir=$3 library=$4
    local pairs=() port device
    # shellcheck source=scripts/wine_prefix.sh
    source "$here/wine_prefix.sh"
    if [ "${server_options[$course]}" = none ]; then
        QT_QPA_PLATFORM=offscreen timeout "$test_limit" wine $windows_build/${test_program[$course]} \
            >"$course_dir/test.log" 2>&1
        return
    fi
    while read -r port device _; do
        [ "$port" = ready ] && continue
        # Some drivers list a port with Cyrillic look-alike letters; wine knows it by its
        # Latin name, which the program repairs the listed one to.
        port=$(printf '%s' "$port" | sed 's/С/C/g; s/О/O/g; s/М/M/g')
        pairs+=("$port=$device")
    done <"$course_dir/ports.txt"
    wine_serial_ports "${pairs[@]}"
    export LD_PRELOAD=$library PTY_MODEM_LINES_NOTIFY
    PTY_MODEM_LINES_NOTIFY=$(cat "$course_dir/modem-lines")
    VEDRIKON_COM_COURSE=$(winepath -w "$course_dir/course.json") QT_QPA_PLATFORM=offscreen \
        timeout "$test_limit" wine $windows_build/${test_program[$course]} >"$course_dir/test.log" 2>&1
}

if [ "${1:-}" = --in-root ]; then
    shift
    windows_build=$1 work=$2 library=$3
    unset DISPLAY WAYLAND_DISPLAY  # headless: Qt's offscreen platform
    pids=()
    for course in "${courses[@]}"; do
        (set +e
         (set -e; run_course_in_root "$windows_build" "$course" "$work/$course" "$library")
         echo $? >"$work/$course/status") &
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
rm -rf "$work"
mkdir -p "$work"
started=$SECONDS

# The modem-line library is loaded into wine's processes in the root: built there, for
# its C library.
library=$work/pty_modem_lines.so
(cd "$repo" && bash scripts/wine10.sh gcc -shared -fPIC -O2 -Wall -Wextra -Werror \
    -o "$library" tests/wine/pty_modem_lines.c -ldl)

servers=()
stop_servers() {
    local pid
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_servers EXIT
for course in "${courses[@]}"; do
    folder=$work/$course
    mkdir -p "$folder/ports"
    [ "${server_options[$course]}" = none ] && continue
    echo "vedrikon-$course-$$" >"$folder/modem-lines"
    # shellcheck disable=SC2086  # the options are words
    "$server" ${server_options[$course]} --snapshot "$folder/course.json" \
        --modem-lines "vedrikon-$course-$$" --port-links "$folder/ports" \
        >"$folder/ports.txt" 2>"$folder/server.log" &
    servers+=($!)
done
for course in "${courses[@]}"; do
    [ "${server_options[$course]}" = none ] && continue
    for _ in $(seq 100); do grep -qx ready "$work/$course/ports.txt" && break; sleep 0.1; done
    if ! grep -qx ready "$work/$course/ports.txt"; then
        echo "windows_serial_test: the $course course's server did not start:" >&2
        cat "$work/$course/server.log" >&2
        exit 1
    fi
done

(cd "$repo" && bash scripts/wine10.sh bash scripts/windows_serial_test.sh --in-root \
    "$windows_build" "$work" "$library")
stop_servers
trap - EXIT

failed=0
for course in "${courses[@]}"; do
    status=$(cat "$work/$course/status" 2>/dev/null || echo "none")
    echo "=== $course course (${test_program[$course]##*/}): exit status $status"
    if [ "$status" = 0 ]; then
        grep -E '^\[  (PASSED|SKIPPED) +\]|^station clocks' "$work/$course/test.log" || true
    else
        failed=1
        cat "$work/$course/test.log" 2>/dev/null || true
    fi
    if grep -q '^\[  SKIPPED \]' "$work/$course/test.log" 2>/dev/null; then
        echo "windows_serial_test: tests were skipped in the $course course" >&2
        failed=1
    fi
done
echo "=== Windows serial tests under wine 10: $([ $failed = 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s"
exit $failed
