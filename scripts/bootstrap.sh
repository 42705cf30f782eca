#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Vedrikon needs.
# The only place in the project that installs anything. Idempotent and quiet when
# everything is already present.
#   bootstrap.sh           the Linux build
#   bootstrap.sh windows   also the Windows cross build: mingw-w64, wine, NSIS, and Qt for
#                          Windows in /opt/qt6-mingw, built from Debian's sources once, or
#                          unpacked from an archive of that build (QT_MINGW_ARCHIVE: where
#                          it is; QT_MINGW: where it goes)
#   bootstrap.sh debian13  a fresh Debian 13 root with git and make only, in which
#                          `make debian13-test` tries the quick start (DEBIAN13_ROOT: where);
#   bootstrap.sh debian12  the same of Debian 12 (DEBIAN12_ROOT), for `make debian12-test`
set -euo pipefail
target=${1:-linux}

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6 qt6-translations-l10n
  qt6-qpa-plugins libgl1-mesa-dev
  nlohmann-json3-dev libsqlite3-dev sqlite3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils xvfb xauth x11-utils socat imagemagick xdotool strace
  fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
  python3-reportlab
  lintian desktop-file-utils appstream clang-format-19
  # The fuzz targets (tests/fuzz): clang's libFuzzer with its sanitizer runtimes.
  clang libclang-rt-dev
  # The emulated station boards (tests/boards): simavr's library, the AVR compiler and C
  # library, Debian's Arduino core with its bootloaders' sources.
  simavr libsimavr-dev gcc-avr binutils-avr avr-libc arduino-core-avr
)
if [ "$target" = windows ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools ninja-build
    wine wine64 nsis zip unzip zstd
    dpkg-dev xz-utils tcl curl
  )
fi
if [ "$target" = debian12 ] || [ "$target" = debian13 ]; then
  # The Linux build is not needed on the machine itself: only the root and its tools.
  packages=(mmdebstrap git)
fi

# Qt for Windows, with the libraries the Windows build links against, in $QT_MINGW:
# built by scripts/build_qt_mingw.sh from Debian's own sources of this machine's Qt version
# (its tools, moc and the rest, serve the cross build) and kept there for the next run,
# which finds it ready. An archive of such a prefix is only a cache of that build, unpacked
# instead of building when its Qt version is this machine's: QT_MINGW_ARCHIVE, else the
# project's shared folder beside the checkout, checked against the SHA256SUMS beside it.
qt_mingw_prefix=${QT_MINGW:-/opt/qt6-mingw}
# The runtime DLLs go in last, by the build and in the archive alike.
qt_mingw_ready() {
  [ -f "$qt_mingw_prefix/bin/libwinpthread-1.dll" ] &&
    [ -f "$qt_mingw_prefix/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake" ]
}
host_qt_version() {
  dpkg-query -W -f='${Version}' qt6-base-dev | sed -E 's/^[0-9]+://; s/[+~-].*$//'
}
qt_mingw_archive() {  # qt_mingw_archive VERSION: the archive to unpack, or nothing
  local here candidate
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  for candidate in "${QT_MINGW_ARCHIVE:-}" "$here/../shared/windows/qt6-mingw-$1-x86_64.tar.zst"; do
    [ -n "$candidate" ] && [ -f "$candidate" ] || continue
    case $(basename "$candidate") in
      qt6-mingw-"$1"-*) echo "$candidate"; return 0 ;;
      *) echo "bootstrap: $candidate is not Qt $1 for Windows; building it instead" >&2 ;;
    esac
  done
}
provide_qt_for_windows() {
  [ "$target" = windows ] || return 0
  local version held archive
  version=$(host_qt_version)
  if qt_mingw_ready; then
    held=$(sed -nE 's/^set\(PACKAGE_VERSION "([^"]*)"\).*/\1/p' \
             "$qt_mingw_prefix/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake")
    [ "$held" = "$version" ] && return 0
    echo "bootstrap: $qt_mingw_prefix holds Qt $held for Windows, this machine's Qt is $version;" >&2
    echo "bootstrap: remove it, or set QT_MINGW to another folder" >&2
    exit 1
  fi
  if [ "$(id -u)" -ne 0 ] && [ ! -w "$(dirname "$qt_mingw_prefix")" ]; then
    echo "bootstrap: run as root to provide Qt for Windows in $qt_mingw_prefix" >&2
    exit 1
  fi
  archive=$(qt_mingw_archive "$version")
  if [ -z "$archive" ]; then
    echo "bootstrap: building Qt $version for Windows into $qt_mingw_prefix (about 20 minutes)"
    JOBS=${JOBS:-$(nproc)} bash "$(dirname "${BASH_SOURCE[0]}")/build_qt_mingw.sh" "$qt_mingw_prefix"
    return 0
  fi
  if [ -f "$(dirname "$archive")/SHA256SUMS" ]; then
    (cd "$(dirname "$archive")" && grep " $(basename "$archive")\$" SHA256SUMS | sha256sum -c --quiet -) ||
      { echo "bootstrap: $archive does not match its checksum" >&2; exit 1; }
  fi
  echo "bootstrap: unpacking $archive into $qt_mingw_prefix"
  # The archive holds the folder qt6-mingw/; unpacked beside the prefix and renamed, so that
  # an unpacking that dies half-way is never taken for a prefix.
  rm -rf "$qt_mingw_prefix.partial"
  mkdir -p "$qt_mingw_prefix.partial"
  zstd -dc "$archive" | tar -C "$qt_mingw_prefix.partial" --strip-components=1 -xf -
  rm -rf "$qt_mingw_prefix"
  mv "$qt_mingw_prefix.partial" "$qt_mingw_prefix"
}

# A Debian root built once with mmdebstrap from the Debian archive this machine's apt
# already uses, and reused while its package list stays the same. Built beside its final
# place and renamed, so a build that dies half-way is never taken for a root.
#   build_root ROOT SUITE VARIANT PACKAGE...
build_root() {
  local root=$1 suite=$2 variant=$3 stamp wanted mirror include
  shift 3
  stamp="$root/.vedrikon-packages"
  wanted="$suite $*"
  [ "$variant" = apt ] || wanted="$suite $variant $*"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "bootstrap: run as root to build the Debian root in $root" >&2
    exit 1
  fi
  mirror=$(debian_mirror)
  echo "bootstrap: building a Debian $suite root (from $mirror) in $root"
  rm -rf "$root.partial" "$root"
  mkdir -p "$(dirname "$root")"
  include=$(IFS=,; echo "$*")
  mmdebstrap --quiet --variant="$variant" --include="$include" "$suite" "$root.partial" "$mirror" >/dev/null
  echo "$wanted" >"$root.partial/.vedrikon-packages"
  mv "$root.partial" "$root"
}

# What a newcomer starts from: the release's required packages (the minbase variant, as a
# container image has them) and git and make; `make test` inside installs the rest.
build_fresh_root() {
  case $target in
    debian12) build_root "${DEBIAN12_ROOT:-/var/lib/vedrikon/debian12-root}" bookworm minbase git make ;;
    debian13) build_root "${DEBIAN13_ROOT:-/var/lib/vedrikon/debian13-root}" trixie minbase git make ;;
  esac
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
  provide_qt_for_windows
  build_fresh_root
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
provide_qt_for_windows
build_fresh_root
