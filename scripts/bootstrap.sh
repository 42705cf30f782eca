#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Vedrikon needs.
# The only place in the project that installs anything. Idempotent and quiet when
# everything is already present.
#   bootstrap.sh           the Linux build
#   bootstrap.sh windows   also the Windows cross build: mingw-w64, wine, NSIS, and Qt for
#                          Windows unpacked into /opt/qt6-mingw from the project's archive
#                          (QT_MINGW_ARCHIVE: where it is; QT_MINGW: where it goes)
#   bootstrap.sh wine10    the Windows cross build, and a Debian 13 root with wine 10 for
#                          running the Windows programs (WINE10_ROOT: where it goes)
#   bootstrap.sh debian13  a fresh Debian 13 root with git and make only, which
#                          `make debian13-test` copies for each run (DEBIAN13_ROOT: where)
set -euo pipefail
target=${1:-linux}

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6 qt6-translations-l10n
  qt6-qpa-plugins libgl1-mesa-dev
  nlohmann-json3-dev libsqlite3-dev sqlite3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils xvfb xauth socat imagemagick xdotool
  fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
  python3-reportlab
  lintian desktop-file-utils appstream clang-format-19
)
if [ "$target" = windows ] || [ "$target" = wine10 ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools ninja-build
    wine wine64 nsis zip unzip zstd
  )
fi
if [ "$target" = wine10 ] || [ "$target" = debian13 ]; then
  packages+=(mmdebstrap)
fi
if [ "$target" = debian13 ]; then
  # The Linux build is not needed on the machine itself: only the root and its tools.
  packages=(mmdebstrap git)
fi

# Qt 6.4.2 for Windows, cross-built from Debian's own sources by the script beside the
# archive (build-qt-mingw.sh); the archive is its cached result.
unpack_qt_for_windows() {
  local prefix=${QT_MINGW:-/opt/qt6-mingw}
  [ "$target" = windows ] || [ "$target" = wine10 ] || return 0
  [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] && return 0
  local here archive=
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  for candidate in "${QT_MINGW_ARCHIVE:-}" "$here/../shared/windows/qt6-mingw-6.4.2-x86_64.tar.zst" \
                   /work/shared/windows/qt6-mingw-6.4.2-x86_64.tar.zst; do
    if [ -n "$candidate" ] && [ -f "$candidate" ]; then archive=$candidate; break; fi
  done
  if [ -z "$archive" ]; then
    echo "bootstrap: Qt for Windows is not in $prefix and its archive was not found;" >&2
    echo "bootstrap: set QT_MINGW_ARCHIVE, or build it with build-qt-mingw.sh" >&2
    exit 1
  fi
  if [ -f "$(dirname "$archive")/SHA256SUMS" ]; then
    (cd "$(dirname "$archive")" && grep " $(basename "$archive")\$" SHA256SUMS | sha256sum -c --quiet -) ||
      { echo "bootstrap: $archive does not match its checksum" >&2; exit 1; }
  fi
  if [ "$(id -u)" -ne 0 ] && [ ! -w "$(dirname "$prefix")" ]; then
    echo "bootstrap: run as root to unpack Qt for Windows into $prefix" >&2
    exit 1
  fi
  echo "bootstrap: unpacking $archive into $(dirname "$prefix")"
  # The archive holds the folder qt6-mingw/.
  zstd -dc "$archive" | tar -C "$(dirname "$prefix")" -xf -
}

# A Debian 13 root built once with mmdebstrap from the Debian archive this machine's apt
# already uses, and reused while its package list stays the same. Built beside its final
# place and renamed, so a build that dies half-way is never taken for a root.
#   build_root ROOT VARIANT PACKAGE...
build_root() {
  local root=$1 variant=$2 stamp wanted mirror include
  shift 2
  stamp="$root/.vedrikon-packages"
  wanted="trixie $*"
  [ "$variant" = apt ] || wanted="trixie $variant $*"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "bootstrap: run as root to build the Debian 13 root in $root" >&2
    exit 1
  fi
  mirror=$(debian_mirror)
  echo "bootstrap: building a Debian 13 root (from $mirror) in $root"
  rm -rf "$root.partial" "$root"
  mkdir -p "$(dirname "$root")"
  include=$(IFS=,; echo "$*")
  mmdebstrap --quiet --variant="$variant" --include="$include" trixie "$root.partial" "$mirror" >/dev/null
  echo "$wanted" >"$root.partial/.vedrikon-packages"
  mv "$root.partial" "$root"
}

# Debian 13's wine 10 (its comm-event waits reach Qt Serial Port's completion port, as on
# Windows; Debian 12's wine 8 never posts them).
wine10_root_packages=(wine wine64 gcc libc6-dev cmake fonts-dejavu-core procps)
build_wine10_root() {
  [ "$target" = wine10 ] || return 0
  build_root "${WINE10_ROOT:-/var/lib/vedrikon/wine10-root}" apt "${wine10_root_packages[@]}"
}

# What a newcomer starts from: Debian 13's required packages (the minbase variant, as a
# container image has them) and git and make; `make test` inside installs the rest.
build_debian13_root() {
  [ "$target" = debian13 ] || return 0
  build_root "${DEBIAN13_ROOT:-/var/lib/vedrikon/debian13-root}" minbase git make
}

# The first Debian archive of this machine's apt sources (deb822 or one-line form).
debian_mirror() {
  local uri
  uri=$(awk '/^URIs:/ && $2 ~ /debian\/?$/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
                          /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n 1)
  echo "${uri:-http://deb.debian.org/debian}"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  unpack_qt_for_windows
  build_wine10_root
  build_debian13_root
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "bootstrap: missing packages: ${missing[*]}" >&2
  echo "bootstrap: run as root (or: sudo $0)" >&2
  exit 1
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
unpack_qt_for_windows
build_wine10_root
build_debian13_root
