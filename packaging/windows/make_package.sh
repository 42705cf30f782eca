#!/usr/bin/env bash
# The Windows packages of a Windows build, checked under wine:
#   make_package.sh BUILD_FOLDER [QT_MINGW]
# BUILD_FOLDER/package/vedrikon/                 the program, its demo on a simulated course,
#                                                and exactly what they load
# BUILD_FOLDER/package/vedrikon-V-windows-x64.zip   that folder, zipped
# BUILD_FOLDER/package/vedrikon-V-setup.exe         the setup program (NSIS)
# Checks: every DLL a packaged file imports is in the folder or is Windows' own, and every
# DLL in the folder is loaded by something; the setup installs silently, the installed
# program starts in Documents\Vedrikon and writes its files there with CR LF line ends,
# the demo starts in a folder of its own, and the uninstaller removes the programs and
# leaves those files (check_setup.sh).

set -euo pipefail
build=$(cd "$1" && pwd)
export QT_MINGW=${2:-/opt/qt6-mingw}
here=$(cd "$(dirname "$0")" && pwd)
triple=x86_64-w64-mingw32
version=$(sed -nE 's/^CMAKE_PROJECT_VERSION:STATIC=(.*)$/\1/p' "$build/CMakeCache.txt")
out=$build/package
stage=$out/vedrikon
rm -rf "$out"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"

# ---- the folder
install -m 644 "$build/vedrikon.exe" "$build/vedrikon-demo.exe" "$stage/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6SerialPort sqlite3 libstdc++-6 libgcc_s_seh-1 \
           libwinpthread-1; do
    install -m 644 "$QT_MINGW/bin/$dll.dll" "$stage/"
done
install -m 644 "$QT_MINGW/plugins/platforms/qwindows.dll" "$stage/platforms/"
install -m 644 "$QT_MINGW/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# Qt's own Bulgarian texts ("Да", "Не", "Отказ"), as Debian ships them.
install -m 644 /usr/share/qt6/translations/qtbase_bg.qm "$stage/translations/"
install -m 644 "$here/qt.conf" "$stage/"
find "$stage" -name '*.exe' -o -name '*.dll' | xargs "$triple-strip" --strip-unneeded

# ---- exactly what it loads
imports() { "$triple-objdump" -p "$1" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p'; }
# Windows' own DLLs (and the API sets that stand for them).
system_dll='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|winmm|ws2_32|imm32|dwmapi|uxtheme|setupapi|shlwapi|version|netapi32|userenv|wtsapi32|d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|authz|crypt32|bcrypt|mpr|msvcrt|uiautomationcore|cfgmgr32|ntdll|shcore|wininet|winspool\.drv|api-ms-win-.*)\.dll$'
status=0
declare -A loaded=()
while IFS= read -r file; do
    while IFS= read -r dll; do
        lower=${dll,,}
        loaded[$lower]=1
        if [ -e "$stage/$dll" ]; then continue; fi
        if [[ $lower =~ $system_dll ]]; then continue; fi
        echo "windows-package: ${file#"$stage"/} loads $dll, which is not in the folder" >&2
        status=1
    done < <(imports "$file")
done < <(find "$stage" -name '*.exe' -o -name '*.dll')
for dll in "$stage"/*.dll; do
    name=$(basename "$dll")
    [ -n "${loaded[${name,,}]:-}" ] ||
        { echo "windows-package: $name is in the folder but nothing loads it" >&2; status=1; }
done
[ $status -eq 0 ] || exit 1

(cd "$out" && zip -q -r -9 "vedrikon-$version-windows-x64.zip" vedrikon)
(cd "$here" && makensis -V2 -DVERSION="$version" -DSTAGE="$stage" \
    -DOUTFILE="$out/vedrikon-$version-setup.exe" vedrikon.nsi)

# ---- the setup, the installed program and the uninstaller, under wine on an X server
xvfb-run -a -s "-screen 0 1600x1000x24" \
    bash "$here/check_setup.sh" "$out/vedrikon-$version-setup.exe" "$out"

echo "windows-package: $out/vedrikon-$version-windows-x64.zip"
echo "windows-package: $out/vedrikon-$version-setup.exe"
