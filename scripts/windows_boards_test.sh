#!/usr/bin/env bash
# The Windows build's single time-set under wine against our station firmware on emulated
# Arduino boards (tests/boards/), their pseudo-terminals registered as COM ports:
#   windows_boards_test.sh LINUX_BUILD WINDOWS_BUILD
# LINUX_BUILD holds the board (vedrikon-board), its images and the judge of its records
# (vedrikon_board_record_judge); WINDOWS_BUILD the Windows test program
# (vedrikon_com_board_tests.exe). One board behind each bootloader, set one after another
# through the Windows link; then each board's own record judges the set: the command taken
# whole by the firmware in one opening of the port (a first attempt, no byte eaten by a
# bootloader; for the slow starter, the opening of the attempt reported), and the
# station's clock within 5 ms of the computer's when its last byte
# arrived. Under Debian's own wine, out of sight of the machine's serial devices, on a
# driver without modem lines: each board resets when its terminal is opened, as a USB
# adapter's DTR resets an Arduino when its port opens.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)

# PORT=ID:BOOTLOADER, in the demo's order of COM names. The last starts slowly (optiboot
# with a 4 s watchdog): the first command comes inside its bootloader, the board restarts
# under it, and the program must tell that and send the time again once it is ready.
boards=(COM3=13:none COM4=5:optiboot COM5=15:atmegaboot COM6=7:optiboot-4s)
test_limit=300  # longer than the course takes; a hang ends as a failure

if [ "${1:-}" = --in-wine ]; then
    windows_build=$2 work=$3
    unset DISPLAY WAYLAND_DISPLAY  # headless: Qt's offscreen platform
    # shellcheck source=scripts/wine_prefix.sh
    source "$here/wine_prefix.sh"
    pairs=() named=() slow=()
    for board in "${boards[@]}"; do
        port=${board%%=*} station=${board#*=}
        pairs+=("$port=$work/ports/$port")
        named+=("$port=${station%%:*}")
        case ${station#*:} in optiboot-*) slow+=("$port") ;; esac
    done
    wine_serial_ports "${pairs[@]}"
    set +e
    VEDRIKON_COM_BOARDS="${named[*]}" VEDRIKON_COM_SLOW_BOARDS="${slow[*]}" \
        QT_QPA_PLATFORM=offscreen timeout "$test_limit" \
        wine "$windows_build/tests/vedrikon_com_board_tests.exe" >"$work/test.log" 2>&1
    echo $? >"$work/status"
    exit 0
fi

linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
work=$windows_build/boards-test
board_program=$linux_build/tests/vedrikon-board
judge=$linux_build/tests/vedrikon_board_record_judge
images=$linux_build/tests/boards
for program in "$board_program" "$judge"; do
    [ -x "$program" ] || { echo "windows_boards_test: no $program" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work/ports"
started=$SECONDS

pids=()
stop_boards() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_boards EXIT
for board in "${boards[@]}"; do
    port=${board%%=*} station=${board#*=}
    id=${station%%:*} bootloader=${station#*:}
    options=(--firmware "$images/station-$id.elf" --record "$work/$port.record" --baud 9600)
    [ "$bootloader" = none ] || options+=(--bootloader "$images/$bootloader.hex")
    "$board_program" "${options[@]}" >/dev/null 2>"$work/$port.log" &
    pids+=($!)
done
# Each board names its terminal once it has powered up; wine knows the port by a link to it.
for board in "${boards[@]}"; do
    port=${board%%=*}
    for _ in $(seq 100); do grep -q '^port ' "$work/$port.record" 2>/dev/null && break; sleep 0.1; done
    device=$(sed -n 's/^port //p' "$work/$port.record" | head -1)
    if [ -z "$device" ]; then
        echo "windows_boards_test: the board on $port did not start:" >&2
        cat "$work/$port.log" >&2
        exit 1
    fi
    ln -s "$device" "$work/ports/$port"
done

(cd "$repo" && bash scripts/without_serial_devices.sh \
    bash scripts/windows_boards_test.sh --in-wine "$windows_build" "$work")
stop_boards
trap - EXIT

failed=0
status=$(cat "$work/status" 2>/dev/null || echo none)
echo "=== boards run (vedrikon_com_board_tests.exe): exit status $status"
if [ "$status" != 0 ] || grep -q '^\[  SKIPPED \]' "$work/test.log"; then
    failed=1
    cat "$work/test.log" 2>/dev/null || true
fi
# The program's report of each set, with the board's record: "ID BOOTLOADER RECORD TIME COMMAND".
: >"$work/judgement"
for board in "${boards[@]}"; do
    port=${board%%=*} station=${board#*=}
    grep "^time-set $port " "$work/test.log" | tr -d '\r' |
        while read -r _ _ id time command; do
            echo "$id ${station#*:} $work/$port.record $time $command"
        done >>"$work/judgement" || true
done
if [ "$(wc -l <"$work/judgement")" != "${#boards[@]}" ]; then
    echo "windows_boards_test: the program reported $(wc -l <"$work/judgement") time-sets of ${#boards[@]}" >&2
    failed=1
fi
if ! VEDRIKON_BOARD_JUDGEMENT=$work/judgement QT_QPA_PLATFORM=offscreen "$judge" >"$work/judge.log" 2>&1; then
    failed=1
    cat "$work/judge.log"
fi
grep '^board ' "$work/judge.log" || true
echo "=== Windows time-sets on emulated boards under $(wine --version 2>/dev/null): $([ $failed = 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s"
exit $failed
