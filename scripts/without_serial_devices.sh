#!/usr/bin/env bash
# Runs a command that sees none of the machine's serial devices: a /dev of its own holding
# only the nodes a program needs and the pseudo-terminals (/dev/pts), in a mount namespace
# of the command's own that goes when it ends, however it ends:
#   scripts/without_serial_devices.sh COMMAND [ARGUMENT...]
# Wine lists every /dev/ttyS*, ttyUSB* and ttyACM* it finds as a COM port, so a machine's
# own serial port would stand among the ports the serial tests register; run under this,
# wine knows those alone. Not root: a user namespace of its own maps the user to root.
set -euo pipefail
if [ "${1:-}" != --inside-namespace ]; then
    if [ $# -eq 0 ]; then
        echo "usage: $0 COMMAND [ARGUMENT...]" >&2
        exit 2
    fi
    namespace=(--mount --propagation private)
    [ "$(id -u)" = 0 ] || namespace=(--user --map-root-user "${namespace[@]}")
    exec unshare "${namespace[@]}" -- bash "${BASH_SOURCE[0]}" --inside-namespace "$@"
fi
shift
dev=$(mktemp -d "${TMPDIR:-/tmp}/vedrikon-dev.XXXXXX")
mount -t tmpfs -o mode=0755,size=16m tmpfs "$dev"
for node in null zero full random urandom tty ptmx; do
    touch "$dev/$node"
    mount --bind "/dev/$node" "$dev/$node"
done
mkdir -p "$dev/pts" "$dev/shm"
mount --bind /dev/pts "$dev/pts"
mount --bind /dev/shm "$dev/shm"
ln -s /proc/self/fd "$dev/fd"
mount --rbind "$dev" /dev
umount --lazy --recursive "$dev" && rmdir "$dev"  # the copy on /dev stays
exec "$@"
