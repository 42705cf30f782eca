#!/usr/bin/env bash
# Runs a command inside the Debian 13 root that holds wine 10 (built by
# `scripts/bootstrap.sh wine10`), as root:
#   scripts/wine10.sh COMMAND [ARGUMENT...]
# The command runs in the current folder, which must be inside the checkout. The root
# sees the checkout and Qt for Windows ($QT_MINGW, read-only) at their own paths, and the
# machine's pseudo-terminals (/dev/pts), so a device a station program prints here is the
# same device there; nothing else of the machine's /dev (no serial port of its own, which
# wine would list and wait on). Variables named WINE*, QT_*, VEDRIKON_*, GTEST_*,
# PTY_MODEM_LINES_* and LD_PRELOAD pass through; the rest is the root's own.
#   WINE10_ROOT  the root (default /var/lib/vedrikon/wine10-root)
#
# Every mount is made in a mount namespace of the command's own: it goes when the last
# process of the command ends, however it ends (a CI run killed half-way too), so nothing
# stays mounted to break the next run, and nothing needs unmounting.
set -euo pipefail
root=${WINE10_ROOT:-/var/lib/vedrikon/wine10-root}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
qt=${QT_MINGW:-/opt/qt6-mingw}

if [ "${1:-}" != --inside-namespace ]; then
    if [ $# -eq 0 ]; then
        echo "usage: $0 COMMAND [ARGUMENT...]" >&2
        exit 2
    fi
    if [ ! -f "$root/.vedrikon-packages" ]; then
        echo "wine10: no wine 10 root in $root; run: bash scripts/bootstrap.sh wine10" >&2
        exit 1
    fi
    case "$PWD/" in
        "$repo"/*) ;;
        *) echo "wine10: run it from inside the checkout ($repo)" >&2; exit 2 ;;
    esac
    exec unshare --mount --propagation private -- bash "${BASH_SOURCE[0]}" --inside-namespace "$@"
fi
shift

bind() {  # bind SOURCE TARGET [ro]
    if [ -d "$1" ]; then mkdir -p "$2"; else touch "$2"; fi
    mount --bind "$1" "$2"
    if [ "${3:-}" = ro ]; then mount -o remount,bind,ro "$2"; fi
}

mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=0755,size=16m tmpfs "$root/dev"
for node in null zero full random urandom tty ptmx; do bind "/dev/$node" "$root/dev/$node"; done
bind /dev/pts "$root/dev/pts"
mkdir -p "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
bind "$repo" "$root$repo"
bind "$qt" "$root$qt" ro
# The machine's time zone as the root's own zone file, so that a program in the root and
# one outside read the same local time. Not a TZ variable: wine hands it on to the Windows
# programs, whose C runtime reads it in a form of its own (a Linux path there is no zone,
# and their local time lands an hour or more away from wine's).
if [ -e /etc/localtime ]; then bind /etc/localtime "$root/etc/localtime" ro; fi

environment=(HOME=/root USER=root LOGNAME=root LANG=C.UTF-8
             PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin "QT_MINGW=$qt")
while IFS='=' read -r name _; do
    case "$name" in
        WINE*|QT_*|VEDRIKON_*|GTEST_*|PTY_MODEM_LINES_*|LD_PRELOAD) environment+=("$name=${!name}") ;;
    esac
done < <(env)
exec chroot "$root" /usr/bin/env -i "${environment[@]}" /bin/bash -c 'cd "$1" && shift && exec "$@"' \
    wine10 "$PWD" "$@"
