#!/usr/bin/env bash
# Whether Qt Serial Port's Windows code can talk to pseudo-terminals registered as COM ports
# under wine (test harness):
#   tests/wine/try_pty_ports.sh [EXCHANGES [PORTS]]      (defaults 200 and 13: COM3..COM15)
# Builds, in $BUILD (default build-wine-pty in the checkout):
#   pty_modem_lines.so    host LD_PRELOAD library: modem lines for pseudo-terminals
#   comm_event_bridge.dll Windows DLL: comm events queued on the I/O completion port
#   comm_events_probe.exe Win32 probe of what a comm-event wait gives under wine
#   qt_pty_probe.exe      Qt probe: open, DTR, PING/PONG through readyRead and through
#                         waitForReadyRead
# then opens PORTS pseudo-terminals (pty_peer.py answers PING with PONG), registers them in a
# throwaway prefix and runs:
#   1. comm_events_probe.exe on COM3, with the library: how wine reports a comm event
#   2. qt_pty_probe.exe with the library alone (10 s at most), on COM3 with data waiting and on
#      a silent COM4: what Qt gets as is
#   3. qt_pty_probe.exe with the library and the bridge, EXCHANGES through the event loop on
#      every port at once, then EXCHANGES through waitForReadyRead on every port
# 1 and 2 are reported; PASS or FAIL is 3's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
exchanges=${1:-200}
count=${2:-13}
build=${BUILD:-$repo/build-wine-pty}
qt=${QT_MINGW:-/opt/qt6-mingw}
started=$(date +%s)

mkdir -p "$build"
cd "$build"
echo "== building in $build"
cc -shared -fPIC -O2 -Wall -Wextra -o pty_modem_lines.so "$here/pty_modem_lines.c" -ldl -lpthread
x86_64-w64-mingw32-gcc-posix -O2 -Wall -Wextra -o comm_events_probe.exe "$here/comm_events_probe.c"
x86_64-w64-mingw32-gcc-posix -O2 -Wall -Wextra -shared -o comm_event_bridge.dll "$here/comm_event_bridge.c"
x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -Wall -Wextra -DUNICODE -D_UNICODE -DQT_NO_DEBUG \
    -isystem "$qt/include" -isystem "$qt/include/QtCore" -isystem "$qt/include/QtSerialPort" \
    -isystem "$qt/mkspecs/win32-g++" -o qt_pty_probe.exe "$here/qt_pty_probe.cpp" \
    -L"$qt/lib" -lQt6SerialPort -lQt6Core
shim=$build/pty_modem_lines.so

ready=$build/ptys.txt
rm -f "$ready"
python3 "$here/pty_peer.py" "$count" "$ready" 2>"$build/peer.log" &
peer=$!
for _ in $(seq 100); do [ -s "$ready" ] && break; sleep 0.1; done
[ -s "$ready" ] || { echo "FAIL: no pseudo-terminals"; kill "$peer"; exit 1; }

echo "== prefix"
unset DISPLAY WAYLAND_DISPLAY
# shellcheck source=scripts/wine_prefix.sh
source "$repo/scripts/wine_prefix.sh"
trap 'kill "$peer" 2>/dev/null || true; remove_wine_prefix' EXIT
names=()
pairs=()
n=3
while read -r device; do
    names+=("COM$n")
    pairs+=("COM$n=$device")
    n=$((n + 1))
done <"$ready"
echo "${pairs[*]}"
wine_serial_ports "${pairs[@]}"

echo "== 1. comm events as wine reports them (library loaded)"
LD_PRELOAD=$shim timeout 60 wine ./comm_events_probe.exe COM3 2>/dev/null || true

echo "== 2. Qt with the library alone, 3 exchanges through waitForReadyRead (10 s at most each)"
# COM3 has 1's last answer still unread, COM4 has nothing waiting when it is opened.
for port in COM3 COM4; do
    set +e
    LD_PRELOAD=$shim timeout 10 wine ./qt_pty_probe.exe 3 wait "$port" 2>/dev/null
    status=$?
    set -e
    if [ "$status" = 124 ]; then echo "($port: stopped after 10 s)"; fi
done
# What the killed program leaves behind goes with a fresh server.
wine_serial_ports

echo "== 3. Qt with the library and the bridge: $exchanges exchanges on ${#names[@]} port(s)"
failures=0
for mode in loop wait; do
    set +e
    COMM_EVENT_BRIDGE=comm_event_bridge.dll LD_PRELOAD=$shim timeout 600 \
        wine ./qt_pty_probe.exe "$exchanges" "$mode" "${names[@]}" 2>"$build/probe-$mode.err" \
        | tee "$build/probe-$mode.out"
    status=${PIPESTATUS[0]}
    set -e
    # Its own last line as well as its status: a program killed from outside can end with 0.
    if [ "$status" != 0 ] || ! tail -n 1 "$build/probe-$mode.out" | grep -q " PASS ${#names[@]} port(s)"; then
        echo "qt_pty_probe ($mode) ended with status $status; its errors: $build/probe-$mode.err"
        failures=$((failures + 1))
    fi
done
echo "peer: $(tail -n 1 "$build/peer.log" 2>/dev/null)"
elapsed=$(($(date +%s) - started))
if [ "$failures" = 0 ]; then
    echo "PASS: $exchanges exchanges through the event loop and $exchanges through waitForReadyRead on each of ${#names[@]} pseudo-terminal ports (${elapsed} s)"
else
    echo "FAIL: $failures of 2 probe runs failed (${elapsed} s)"
    exit 1
fi
