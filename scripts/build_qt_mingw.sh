#!/usr/bin/env bash
# Builds what the Windows build links against, for x86_64-w64-mingw32 with Debian's
# mingw-w64 (POSIX threads), from Debian's own source packages of the versions this machine
# has installed, into one prefix:
#   Qt (qtbase: Core, Gui, Widgets, the windows/offscreen/minimal platforms, the
#   windowsvista style) and Qt Serial Port, SQLite (sqlite3.dll), GoogleTest (static),
#   nlohmann-json (headers), and the mingw runtime DLLs beside Qt's.
#   build_qt_mingw.sh PREFIX [ARCHIVE]
# ARCHIVE, when given, is also written: the prefix as ARCHIVE (tar, zstd), a folder
# qt6-mingw/ inside, which the bootstrap unpacks in place of a build.
#   JOBS  parallel compile jobs (default 6)    WORK  build folder (default under /var/tmp)
#   QT_MINGW_SOURCES  a folder of upstream tarballs for sources Debian cannot deliver
# Run as root (the bootstrap does, with the packages installed); takes about 17 minutes on
# six free cores. Each stage leaves a stamp in WORK, so a run that died goes on where it
# stopped. WORK is removed once the prefix is complete.
#
# The sources come through apt-get with a source list of its own (deb-src lines for the
# Debian archives this machine's apt uses), its own index folder and cache: the machine's
# apt configuration and lists stay as they are, and apt runs of others are not locked out.
set -euo pipefail
prefix=${1:?usage: build_qt_mingw.sh PREFIX [ARCHIVE]}
archive=${2:-}
jobs=${JOBS:-6}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${WORK:-/var/tmp/vedrikon-qt-mingw-$(basename "$prefix")}
toolchain=$repo/cmake/mingw-toolchain.cmake
triple=x86_64-w64-mingw32
host_cmake=/usr/lib/x86_64-linux-gnu/cmake
mkdir -p "$work/stamps" "$work/src" "$work/build"

say() { echo "build_qt_mingw: $(date -u +%H:%M:%S) $*"; }
stage() {  # stage NAME FUNCTION: runs FUNCTION once
    local name=$1 start=$SECONDS
    [ -e "$work/stamps/$name" ] && return 0
    say "$name"
    "$2"
    echo "$(( SECONDS - start )) s" >"$work/stamps/$name"
    say "$name done in $(( SECONDS - start )) s"
}
# The source version of the Debian package that provides PACKAGE here: the cross build
# takes the same sources as the host's Qt, whose tools (moc, rcc, uic) it runs.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }
# Qt's cross build needs the host's Qt of the very same version.
qtbase_version=$(source_version qt6-base-dev)
serialport_version=$(source_version qt6-serialport-dev)
sqlite_version=$(source_version libsqlite3-dev)

apt_dir=$work/apt
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/none"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "APT::Sandbox::User=root")

# deb-src lines for each Debian archive (the debian and debian-security trees) of the
# machine's sources, in deb822 or one-line form; other vendors' sources are left out.
write_source_list() {
    mkdir -p "$apt_dir/none" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    {
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
               uris = ""; suites = ""; components = ""; debs = 0
               for (i = 1; i <= NF; i++) {
                 if ($i ~ /^Types:/ && $i ~ /[ \t]deb([ \t]|$)/) debs = 1
                 if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
                 if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
                 if ($i ~ /^Components:/) { components = $i; sub(/^Components:[ \t]*/, "", components) }
               }
               if (!debs) next
               n = split(uris, u, /[ \t]+/); m = split(suites, s, /[ \t]+/)
               for (a = 1; a <= n; a++) if (u[a] ~ /\/debian(-security)?\/?$/)
                 for (b = 1; b <= m; b++) print "deb-src", u[a], s[b], components
             }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true
        awk '$1 == "deb" {
               sub(/^deb[ \t]+(\[[^]]*\][ \t]+)?/, "")
               if ($1 ~ /\/debian(-security)?\/?$/) print "deb-src", $0
             }' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true
    } | sort -u >"$apt_dir/sources.list"
    if [ ! -s "$apt_dir/sources.list" ]; then
        echo "build_qt_mingw: no Debian archive in this machine's apt sources" >&2
        exit 1
    fi
}

fetch_sources() {
    write_source_list
    apt-get "${apt_options[@]}" -qq update
    fetch_source qt6-base "$qtbase_version"
    fetch_source qt6-serialport "$serialport_version"
    fetch_source sqlite3 "$sqlite_version"
}

# Unpacked and patched by dpkg-source, as Debian builds them. A version no longer in the
# archive's pool (superseded by an update), or a mirror that lacks a file, leaves the .dsc
# without its tarballs: those come from snapshot.debian.org by the SHA-1 the .dsc names,
# checked against its SHA-256. Failing that, an upstream tarball NAME-VERSION.tar.xz in
# $QT_MINGW_SOURCES (Qt's module name: qtserialport-6.4.2.tar.xz) is taken as it is.
fetch_source() {  # fetch_source PACKAGE VERSION
    local package=$1 version=$2 dsc folder upstream sha1 sha256 file
    folder=$(source_folder "$package" "$version")
    [ -d "$folder" ] && return 0
    cd "$work/src"
    if apt-get "${apt_options[@]}" -qq source --only-source "$package=$version" >/dev/null 2>&1; then
        return 0
    fi
    dsc=${package}_${version#*:}.dsc
    if [ -f "$dsc" ]; then
        say "$package $version: the archive lacks its tarballs; trying snapshot.debian.org"
        local complete=1
        while read -r sha1 _ file; do
            [ -f "$file" ] && continue
            curl -fsS -m 120 -o "$file.part" "https://snapshot.debian.org/file/$sha1" 2>/dev/null &&
                mv "$file.part" "$file" || { rm -f "$file.part"; complete=0; }
        done < <(sed -n '/^Checksums-Sha1:/,/^[^ ]/p' "$dsc" | awk 'NF == 3')
        while read -r sha256 _ file; do
            [ -f "$file" ] || continue
            echo "$sha256  $file" | sha256sum -c --quiet - ||
                { echo "build_qt_mingw: $file does not match $dsc" >&2; exit 1; }
        done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | awk 'NF == 3')
        if [ "$complete" -eq 1 ] && dpkg-source --no-check -x "$dsc" "$folder" >/dev/null; then
            return 0
        fi
    fi
    upstream=${version#*:}
    upstream=${upstream%-*}
    upstream=${upstream%+dfsg*}
    file=${QT_MINGW_SOURCES:-/nonexistent}/${package/qt6-/qt}-$upstream.tar.xz
    if [ -f "$file" ]; then
        say "$package: from $file"
        mkdir -p "$folder"
        tar -C "$folder" --strip-components=1 -xJf "$file"
        return 0
    fi
    echo "build_qt_mingw: no sources of $package $version: neither the archive nor" \
         "snapshot.debian.org delivered them, and QT_MINGW_SOURCES holds no $(basename "$file")" >&2
    exit 1
}

source_folder() {  # source_folder PACKAGE VERSION: the folder dpkg-source unpacked
    local upstream=${2#*:}
    upstream=${upstream%-*}
    echo "$work/src/$1-$upstream"
}

# Debian's repack of qtbase leaves out the Windows tablet headers (src/3rdparty/wintab), so
# tablet events are off; the other libraries Qt bundles are used (no system ones exist for
# Windows here). No OpenGL, Vulkan, D-Bus, ICU, network, SQL, printing, XML: the program
# uses none of them, and each would add a DLL to the package.
build_qtbase() {
    local build=$work/build/qtbase
    rm -rf "$build"
    mkdir -p "$build"
    (cd "$build" &&
        "$(source_folder qt6-base "$qtbase_version")/configure" \
            -prefix "$prefix" -release -shared -xplatform win32-g++ -qt-host-path /usr \
            -nomake tests -nomake examples \
            -no-opengl -no-dbus -no-icu -no-fontconfig -no-zstd -no-vulkan \
            -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype -qt-doubleconversion \
            -no-feature-sql -no-feature-network -no-feature-testlib -no-feature-printsupport \
            -no-feature-concurrent -no-feature-xml -no-feature-tabletevent \
            -no-feature-androiddeployqt -no-feature-direct2d1_1 \
            -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMINGW_PREFIX="$prefix" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" >configure.log)
    cmake --build "$build" --parallel "$jobs" >"$build/build.log"
    cmake --install "$build" >/dev/null
}

# A module of the Windows prefix: qt-configure-module there is a Windows batch file, so
# CMake is called as it would.
build_qtserialport() {
    local build=$work/build/qtserialport
    rm -rf "$build"
    cmake -G Ninja -S "$(source_folder qt6-serialport "$serialport_version")" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMINGW_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
        -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF >/dev/null
    cmake --build "$build" --parallel "$jobs" >"$build/build.log"
    cmake --install "$build" >/dev/null
}

# Debian's sqlite3 source is SQLite's whole tree: its own build (on the host, with tclsh)
# makes the one-file amalgamation, which mingw compiles into sqlite3.dll. The pkg-config
# file is what CMake's FindSQLite3 and pkg-config read.
build_sqlite() {
    local build=$work/build/sqlite version
    rm -rf "$build"
    mkdir -p "$build"
    (cd "$build" &&
        "$(source_folder sqlite3 "$sqlite_version")/configure" --disable-tcl >/dev/null &&
        make sqlite3.c sqlite3.h >/dev/null &&
        "$triple-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1 \
            -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_RTREE -DSQLITE_DQS=0 \
            '-DSQLITE_API=__declspec(dllexport)' -shared sqlite3.c -o sqlite3.dll \
            -Wl,--out-implib,libsqlite3.dll.a)
    install -d "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
    install -m 644 "$build/sqlite3.h" "$prefix/include/"
    # The header of SQLite's loadable extensions, as Debian's libsqlite3-dev has it.
    install -m 644 "$(source_folder sqlite3 "$sqlite_version")/src/sqlite3ext.h" "$prefix/include/"
    install -m 755 "$build/sqlite3.dll" "$prefix/bin/"
    install -m 644 "$build/libsqlite3.dll.a" "$prefix/lib/"
    version=$(sed -nE 's/^#define SQLITE_VERSION +"(.*)"/\1/p' "$build/sqlite3.h")
    cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

# GoogleTest from the sources Debian's googletest package installs (the host's version).
build_gtest() {
    local build=$work/build/gtest
    rm -rf "$build"
    cmake -G Ninja -S /usr/src/googletest -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMINGW_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        >/dev/null
    cmake --build "$build" --parallel "$jobs" >/dev/null
    cmake --install "$build" >/dev/null
}

# Header-only: the host's headers and CMake package, pointed at the prefix, where the
# toolchain (packages looked up in the Windows prefix only) finds them.
install_json() {
    install -d "$prefix/include" "$prefix/share/cmake"
    cp -a /usr/include/nlohmann "$prefix/include/"
    cp -a /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
    sed -i "s|/usr/include|$prefix/include|g" "$prefix"/share/cmake/nlohmann_json/*.cmake
}

# Last, so that a prefix holding them is a finished one (the bootstrap checks for
# libwinpthread-1.dll): the C++ runtime, the compiler's support library and the threads
# library the mingw POSIX flavour links every program against.
install_runtime() {
    local gcc_lib
    gcc_lib=$(dirname "$("$triple-gcc-posix" -print-libgcc-file-name)")
    install -m 644 "$gcc_lib/libstdc++-6.dll" "$gcc_lib/libgcc_s_seh-1.dll" "$prefix/bin/"
    install -m 644 "/usr/$triple/lib/libwinpthread-1.dll" "$prefix/bin/"
}

start=$SECONDS
say "Qt $qtbase_version, Qt Serial Port $serialport_version, SQLite $sqlite_version into $prefix ($jobs jobs)"
stage sources fetch_sources
stage qtbase build_qtbase
stage qtserialport build_qtserialport
stage sqlite build_sqlite
stage gtest build_gtest
stage json install_json
stage runtime install_runtime
say "the prefix is complete ($(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s)"
rm -rf "$work"

if [ -n "$archive" ]; then
    # The folder inside is always qt6-mingw/, whatever the prefix is called.
    tar -C "$(dirname "$prefix")" --transform "s|^$(basename "$prefix")|qt6-mingw|" \
        -cf - "$(basename "$prefix")" | zstd -q -19 -T"$jobs" -f -o "$archive"
    (cd "$(dirname "$archive")" && sha256sum "$(basename "$archive")")
fi
