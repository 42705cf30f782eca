#!/usr/bin/env bash
# Run inside an X server (xvfb-run) from the working folder: starts the installed program
# under wine as the operator would, waits until its window is up and its files are
# written, prints the window's title as the window system holds it, keeps a screenshot,
# and ends the program.
#   first_start.sh PROGRAM.exe SCREENSHOT.png
set -uo pipefail
program=$1
screenshot=$2
wine "$program" >&2 &
title=
for _ in $(seq 1 120); do
    window=$(xdotool search --name 'Ведрикон' 2>/dev/null | head -n 1)
    if [ -n "$window" ] && [ -s data/config.json ] && [ -s data/rfid_database.db ]; then
        title=$(xdotool getwindowname "$window")
        break
    fi
    sleep 0.5
done
sleep 2  # the first scan and the welcome text
import -window root "$screenshot" 2>/dev/null
wineserver -k
wait
printf '%s\n' "$title"
