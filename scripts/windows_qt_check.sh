#!/usr/bin/env bash
# Proves that the archive of Qt for Windows is only a cache of what scripts/build_qt_mingw.sh
# builds: Qt is built from Debian's sources into a second prefix (once: a prefix already
# there is reused), the two prefixes are compared, and the Windows program is built,
# tested and packaged against each, and those compared:
#   windows_qt_check.sh PREFIX FRESH_PREFIX BUILD FRESH_BUILD
# PREFIX (and BUILD, its Windows build) is the one the archive gave; FRESH_PREFIX is built
# from source (about 17 minutes on six free cores) and FRESH_BUILD built against it here.
# The same: the files of both prefixes; for each DLL and program, the DLLs it imports and
# the symbols it exports; for each static library, the symbols it defines; every other
# file, once the prefix's own path and the folders it was built in are left out (binaries
# differ in their time stamps and the paths they were built in, nothing else is compared
# of them). Then the programs built against each import the same DLLs, the package folders
# hold the same files, and the Windows tests pass against the fresh prefix under wine.
set -euo pipefail
prefix=$1 fresh=$2 build=$3 fresh_build=$4
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
triple=x86_64-w64-mingw32
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
differ() { echo "windows-qt-check: $*" >&2; failed=1; }

if [ ! -f "$fresh/bin/libwinpthread-1.dll" ]; then
    JOBS=${JOBS:-6} bash "$repo/scripts/build_qt_mingw.sh" "$fresh"
fi

# ---- the prefixes
files() { (cd "$1" && find . \( -type f -o -type l \) | sort); }
files "$prefix" >"$scratch/a.files"
files "$fresh" >"$scratch/b.files"
if ! diff -u "$scratch/a.files" "$scratch/b.files" >"$scratch/files.diff"; then
    differ "the prefixes hold different files:"
    sed -n '3,$p' "$scratch/files.diff" | grep '^[-+]' >&2
fi

imports() { "$triple-objdump" -p "$1" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p' | sort; }
exports() {
    "$triple-objdump" -p "$1" |
        awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 }
             on { print $NF }' | sort
}
defines() { "$triple-nm" -g --defined-only "$1" 2>/dev/null | awk 'NF == 3 { print $2, $3 }' | sort -u; }
# Left out: the prefix's own path; the folders the build ran in (its build folder, where
# its sources were unpacked, the toolchain file it was configured with); and a folder
# spelled "./x" or "x" in the prefix ("./doc", "${prefix}/./bin"), the same folder.
normalised() {
    sed -E -e "s|$2|PREFIX|g" -e 's|/\./|/|g' -e 's|"\./|"|g' \
        -e 's|[^ "]*/src/(qt6-base-[^/]*)/|SOURCES/\1/|g' -e '/^QMAKE_PRL_BUILD_DIR = /d' \
        -e '/__qt_initially_configured_toolchain_file/d' "$1"
}
compared=0
while IFS= read -r file; do
    [ -f "$fresh/$file" ] || continue
    a=$prefix/$file b=$fresh/$file
    compared=$((compared + 1))
    case $file in
        *.dll | *.exe)
            cmp -s <(imports "$a") <(imports "$b") || differ "$file imports other DLLs"
            cmp -s <(exports "$a") <(exports "$b") || differ "$file exports other symbols"
            ;;
        *.a)
            cmp -s <(defines "$a") <(defines "$b") || differ "$file defines other symbols" ;;
        *)
            cmp -s <(normalised "$a" "$prefix") <(normalised "$b" "$fresh") ||
                differ "$file differs: $(diff <(normalised "$a" "$prefix") <(normalised "$b" "$fresh") | head -n 3 | paste -sd ' ')"
            ;;
    esac
done <"$scratch/a.files"
echo "windows-qt-check: $compared files of $prefix and $fresh compared"

# ---- the program against each
make -C "$repo" --no-print-directory windows-package QT_MINGW="$fresh" WINDOWS_BUILD="$fresh_build"
[ -d "$build/package/vedrikon" ] ||
    make -C "$repo" --no-print-directory windows-package QT_MINGW="$prefix" WINDOWS_BUILD="$build"
for program in "$build"/*.exe "$build"/tests/*.exe; do
    [ -f "$program" ] || continue
    other=$fresh_build/${program#"$build"/}
    [ -f "$other" ] || { differ "$other was not built"; continue; }
    cmp -s <(imports "$program") <(imports "$other") ||
        differ "${program#"$build"/} imports other DLLs against $fresh"
done
cmp -s <(files "$build/package/vedrikon") <(files "$fresh_build/package/vedrikon") ||
    differ "the package folders hold different files"
while IFS= read -r file; do
    case $file in
        *.dll | *.exe)
            cmp -s <(imports "$build/package/vedrikon/$file") \
                <(imports "$fresh_build/package/vedrikon/$file") ||
                differ "package $file imports other DLLs" ;;
    esac
done < <(files "$build/package/vedrikon")
make -C "$repo" --no-print-directory windows-test QT_MINGW="$fresh" WINDOWS_BUILD="$fresh_build"

if [ "$failed" -ne 0 ]; then
    echo "windows-qt-check: the archive and a build from source differ (above)" >&2
    exit 1
fi
echo "windows-qt-check: the archive and a build from source give the same Qt and the same program"
