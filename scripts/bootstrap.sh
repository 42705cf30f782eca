#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Vedrikon needs.
# The only place in the project that installs anything. Idempotent and quiet when
# everything is already present.
#   bootstrap.sh           the Linux build
#   bootstrap.sh windows   also the Windows cross build: mingw-w64, wine, NSIS, and Qt for
#                          Windows unpacked into /opt/qt6-mingw from the project's archive
#                          (QT_MINGW_ARCHIVE: where it is; QT_MINGW: where it goes)
set -euo pipefail
target=${1:-linux}

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6 qt6-translations-l10n
  qt6-qpa-plugins libgl1-mesa-dev
  nlohmann-json3-dev libsqlite3-dev sqlite3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils xvfb xauth socat imagemagick xdotool strace
  fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
  python3-reportlab
  lintian desktop-file-utils appstream clang-format
  # The fuzz targets (tests/fuzz): clang's libFuzzer with its sanitizer runtimes.
  clang-14 libclang-rt-14-dev
  # The emulated station boards (tests/boards): simavr's library, the AVR compiler and C
  # library, Debian's Arduino core with its bootloaders' sources.
  simavr libsimavr-dev gcc-avr binutils-avr avr-libc arduino-core-avr
)
if [ "$target" = windows ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools ninja-build
    wine wine64 nsis zip unzip zstd
  )
fi

# Qt 6.4.2 for Windows, cross-built from Debian's own sources by the script beside the
# archive (build-qt-mingw.sh); the archive is its cached result.
unpack_qt_for_windows() {
  local prefix=${QT_MINGW:-/opt/qt6-mingw}
  [ "$target" = windows ] || return 0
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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  unpack_qt_for_windows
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
