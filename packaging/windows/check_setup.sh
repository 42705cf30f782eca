#!/usr/bin/env bash
# The setup program under wine, in a throwaway prefix, inside an X server (xvfb-run):
#   check_setup.sh SETUP.exe OUTPUT_FOLDER
# It installs silently; the installed program, started in Documents\Vedrikon as the
# Start-menu entry starts it, shows its window with its title as written and writes its
# files there with CR LF line ends; so does the demo in Documents\Vedrikon\demo; the
# uninstaller removes the programs and leaves the operator's files. Screenshots and the
# programs' console lines stay in OUTPUT_FOLDER.
set -euo pipefail
setup=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/wine_prefix.sh
source "$here/../../scripts/wine_prefix.sh"
unset WINEPATH  # the installed program must find everything in its own folder
wine "$setup" /S
drive_c=$WINEPREFIX/drive_c
program="$drive_c/Program Files/Vedrikon"
documents=$drive_c/users/$(whoami)/Documents
check() { if ! eval "$1"; then echo "windows-package: not so: $2" >&2; exit 1; fi; }
check '[ -f "$program/vedrikon.exe" ] && [ -f "$program/platforms/qwindows.dll" ]' \
    "the setup put the program in Program Files"
check '[ -f "$program/uninstall.exe" ]' "the setup wrote its uninstaller"
check 'find "$drive_c" -name "Ведрикон.lnk" | grep -q .' "the Start menu has the entry"
check '[ -d "$documents/Vedrikon" ]' "the working folder is in Documents"

# The program as the Start-menu entry starts it: in Documents\Vedrikon, its window on an
# X server of its own.
title=$(cd "$documents/Vedrikon" &&
        bash "$here/first_start.sh" "$program/vedrikon.exe" "$out/first-start.png" \
            2>"$out/first-start.log")
wineserver -p  # first_start.sh ended the server with the program
check '[ "$title" = "🔧 Ведрикон v3.0 (Реално време)" ]' "the window's title reads as written (it read: $title)"
for folder in data logs exports instructions; do
    check '[ -d "$documents/Vedrikon/$folder" ]' "the program made $folder\\ in its working folder"
done
check '[ -s "$documents/Vedrikon/data/config.json" ]' "the program wrote data\\config.json"
check 'perl -0ne '"'"'exit(/\r\n/ && !/(^|[^\r])\n/ ? 0 : 1)'"'"' "$documents/Vedrikon/data/config.json"' \
    "every line of data\\config.json ends in CR LF"
check '[ -s "$documents/Vedrikon/data/rfid_database.db" ]' "the program made its database"

# The demo as its Start-menu entry starts it: the window over the simulated course, its
# files in a folder of its own.
check 'find "$drive_c" -name "Ведрикон (демонстрация).lnk" | grep -q .' "the Start menu has the demo"
demo_title=$(cd "$documents/Vedrikon/demo" &&
             bash "$here/first_start.sh" "$program/vedrikon-demo.exe" "$out/demo-start.png" \
                 2>"$out/demo-start.log")
wineserver -p
check '[ "$demo_title" = "🔧 Ведрикон v3.0 (Реално време)" ]' "the demo's window is up (its title read: $demo_title)"
check 'grep -Eq "COM12 +station 13" "$out/demo-start.log"' "the demo printed its simulated course"
check '[ -s "$documents/Vedrikon/demo/data/config.json" ]' "the demo keeps its own data\\config.json"

wine "$program/uninstall.exe" /S
# The uninstaller copies itself away and runs from there: give it its moment.
for _ in $(seq 1 60); do [ -e "$program/vedrikon.exe" ] || break; sleep 0.5; done
check '[ ! -e "$program/vedrikon.exe" ] && [ ! -e "$program/vedrikon-demo.exe" ] && [ ! -e "$program/Qt6Core.dll" ]' \
    "the uninstaller removed the programs"
check '! find "$drive_c" -name "Ведрикон*.lnk" | grep -q .' "the uninstaller removed the Start-menu entries"
check '[ -s "$documents/Vedrikon/data/config.json" ]' "the operator's files stay after uninstalling"

