# Sourced: a throwaway wine prefix for one run, removed (with its wineserver) on exit.
# Wine's desktop takes the X server of DISPLAY when the prefix is made (none: headless)
# and keeps it for every program of the run. Quiet, no Mono or Gecko installer prompts; Qt for Windows on the DLL path; the
# fonts the program looks for on Windows put where Windows keeps them.
#   QT_MINGW   Qt for Windows (default /opt/qt6-mingw)
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vedrikon-wine.XXXXXX")
export WINEDEBUG=${WINEDEBUG:--all}  # quiet unless asked
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="${QT_MINGW:-/opt/qt6-mingw}/bin"
remove_wine_prefix() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap remove_wine_prefix EXIT
wineboot --init >/dev/null 2>&1
wineserver -w
# Wine links the user's Documents, Desktop and the rest to the Unix home folder: made
# folders of their own, so nothing a Windows program writes there leaves the prefix.
for folder in "$WINEPREFIX/drive_c/users/$(whoami)"/*; do
    if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
done
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
# The third of the program's Windows font paths (Arial and Times are not free to copy),
# its bold face, and Symbola for the PDF's symbols.
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
   "$fonts/"
cp /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf "$fonts/" 2>/dev/null || true
# One wineserver for the whole run, rather than one started and stopped per test program,
# with wine's own services already up: started by the first program that needs them, they
# would keep that program's output pipe open (and ctest waiting on it) until they end.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null
# Serial ports: `wine_serial_ports COM3=/dev/pts/4 COM12=/dev/pts/5 ...` registers each device
# as that port, then restarts the prefix's server (with its services, warmed up as above):
# wine reads the ports only when it starts. Never a real serial device of the machine: on a
# silent line wine keeps a program's thread waiting for comm events.
wine_serial_ports() {
    local pair tries=0
    for pair in "$@"; do
        wine reg add 'HKLM\Software\Wine\Ports' /v "${pair%%=*}" /d "${pair#*=}" /f >/dev/null 2>&1
    done
    wineserver -k 2>/dev/null || true
    until wineserver -p 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 50 ]; then echo "wine_serial_ports: wineserver did not restart" >&2; return 1; fi
        sleep 0.1
    done
    wine cmd /c exit >/dev/null 2>&1 </dev/null
}
