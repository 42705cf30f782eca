#!/usr/bin/env bash
# A newcomer on Debian 12 or 13: a clean clone of this checkout's last commit, alone in a
# fresh system of that release (the root `scripts/bootstrap.sh debian12|debian13` builds:
# the required packages, git, make), and the quick start's `make` there, as root in an
# empty environment (no locale, no display), as on a machine just installed:
#   scripts/fresh_debian_test.sh 12|13 [MAKE ARGUMENT...]     (default: test)
# The root itself is never changed: each run writes into a throwaway layer over it
# (overlayfs), removed at the end, so every run starts from the same fresh system and
# installs what the bootstrap installs. Only the network (for the Debian archive) and the
# clock are the machine's; the root has its own /dev, /tmp and pseudo-terminals.
#   DEBIAN12_ROOT, DEBIAN13_ROOT  the roots (default /var/lib/vedrikon/debian12-root, ...)
#
# Every mount is made in a mount namespace of the run's own, gone when its last process
# ends, however it ends.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ "${1:-}" != --inside-namespace ]; then
    release=${1:-}
    case $release in
        12) root=${DEBIAN12_ROOT:-/var/lib/vedrikon/debian12-root} ;;
        13) root=${DEBIAN13_ROOT:-/var/lib/vedrikon/debian13-root} ;;
        *) echo "usage: $0 12|13 [MAKE ARGUMENT...]" >&2; exit 2 ;;
    esac
    shift
    if [ ! -f "$root/.vedrikon-packages" ]; then
        echo "debian$release: no root in $root; run: bash scripts/bootstrap.sh debian$release" >&2
        exit 1
    fi
    [ $# -gt 0 ] || set -- test
    run=$(mktemp -d "/var/tmp/vedrikon-debian$release.XXXXXX")
    trap 'rm -rf "$run"' EXIT
    mkdir -p "$run/upper" "$run/work" "$run/system"
    # The clone the newcomer makes, with nothing beside it, made from this side straight
    # into the system's layer (the checkout itself is not seen inside).
    git clone --quiet --no-local "$repo" "$run/upper/root/vedrikon"
    echo "debian$release: $(git -C "$repo" log -1 --format='%h %s') in a fresh Debian $release; make $*"
    status=0
    unshare --mount --propagation private -- \
        bash "${BASH_SOURCE[0]}" --inside-namespace "$root" "$run" "$@" || status=$?
    exit "$status"
fi
root=$2
run=$3
shift 3
system=$run/system

mount -t overlay overlay -o "lowerdir=$root,upperdir=$run/upper,workdir=$run/work" "$system"
mount -t proc proc "$system/proc"
mount --rbind /sys "$system/sys"
mount -t tmpfs -o mode=0755,size=16m tmpfs "$system/dev"
for node in null zero full random urandom tty; do
    touch "$system/dev/$node"
    mount --bind "/dev/$node" "$system/dev/$node"
done
mkdir -p "$system/dev/pts" "$system/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$system/dev/pts"
ln -s pts/ptmx "$system/dev/ptmx"
ln -s /proc/self/fd "$system/dev/fd"
mount -t tmpfs -o mode=1777 tmpfs "$system/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$system/tmp"
# dpkg without a sync after each file, as in Debian's own container images: a throwaway
# system needs no guard against a power cut, and the install takes a fraction of the time.
mkdir -p "$system/etc/dpkg/dpkg.cfg.d"
echo force-unsafe-io >"$system/etc/dpkg/dpkg.cfg.d/throwaway-unsafe-io"
# The machine's name server, for the Debian archive.
if [ -e /etc/resolv.conf ]; then
    rm -f "$system/etc/resolv.conf"
    cp -L /etc/resolv.conf "$system/etc/resolv.conf"
fi

exec chroot "$system" /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    /bin/bash -c 'cd /root/vedrikon && exec make "$@"' fresh-debian "$@"
