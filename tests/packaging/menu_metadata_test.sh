#!/usr/bin/env bash
# The menu entries (the program's and the demo's) and the software centre entry, laid out as
# the package installs them, pass desktop-file-validate and appstreamcli with nothing to
# say; and the software centre tells the same story as the rest of the sources: its newest
# release is the version CMake builds and the Debian changelog's newest entry (version and
# date), it launches the desktop entry that is installed, and it names the program as the
# menu does, in English and Bulgarian. The demo's entry has the Bulgarian name of the
# Windows Start-menu's demo shortcut, and every entry is installed.
# Skipped (77) where desktop-file-validate or appstreamcli is not installed.
# Usage: menu_metadata_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
packaging=$source_dir/packaging
failures=0

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

mapfile -t metainfo < <(find "$packaging" -maxdepth 1 -name '*.metainfo.xml')
if [ ${#metainfo[@]} -ne 1 ]; then
  echo "FAIL: ${#metainfo[@]} metainfo files in packaging/, expected one" >&2
  exit 1
fi
metainfo=${metainfo[0]}
desktop=$packaging/vedrikon.desktop

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/usr/share/applications" "$scratch/usr/share/metainfo" \
  "$scratch/usr/share/icons/hicolor/scalable/apps"
cp "$packaging"/*.desktop "$scratch/usr/share/applications/"
cp "$metainfo" "$scratch/usr/share/metainfo/"
cp "$packaging/vedrikon.svg" "$scratch/usr/share/icons/hicolor/scalable/apps/"
if bash "$source_dir/scripts/validate_menu_metadata.sh" "$scratch"; then
  echo "ok [validators]"
else
  echo "FAIL [validators]: see above" >&2
  failures=$((failures + 1))
fi

# The first value of a pattern's group in a file, or nothing.
first() {  # file, sed expression printing the value
  sed -n "$2" "$1" | head -n 1
}

changelog_head=$(head -n 1 "$packaging/changelog")
changelog_trailer=$(grep -m 1 '^ -- ' "$packaging/changelog")
cmake_version=$(first "$source_dir/CMakeLists.txt" 's/^project([a-z]* VERSION \([0-9.]*\).*/\1/p')
changelog_version=$(echo "$changelog_head" | sed -n 's/^vedrikon (\([^-)]*\)-[^)]*).*/\1/p')
changelog_date=$(date -u -d "$(echo "$changelog_trailer" | sed 's/^.*>  //')" +%Y-%m-%d)
release_version=$(first "$metainfo" 's/.*<release [^>]*version="\([^"]*\)".*/\1/p')
release_date=$(first "$metainfo" 's/.*<release [^>]*date="\([^"]*\)".*/\1/p')
launchable=$(first "$metainfo" 's/.*<launchable type="desktop-id">\([^<]*\)<.*/\1/p')
installed_desktop=$(first "$source_dir/cmake/install.cmake" 's/.*packaging\/\([^ ]*\.desktop\).*/\1/p')
name_en=$(first "$metainfo" 's/.*<name>\([^<]*\)<\/name>.*/\1/p')
name_bg=$(first "$metainfo" 's/.*<name xml:lang="bg">\([^<]*\)<\/name>.*/\1/p')
summary_bg=$(first "$metainfo" 's/.*<summary xml:lang="bg">\([^<]*\)<\/summary>.*/\1/p')
menu_name_en=$(first "$desktop" 's/^Name=//p')
menu_name_bg=$(first "$desktop" 's/^Name\[bg\]=//p')
demo_name_bg=$(first "$packaging/vedrikon-demo.desktop" 's/^Name\[bg\]=//p')
windows_demo_name=$(first "$packaging/windows/vedrikon.nsi" \
  's/.*CreateShortCut "$SMPROGRAMS\\\(.*\)\.lnk" "$INSTDIR\\vedrikon-demo\.exe".*/\1/p')

check() {  # what, value, expected
  if [ -n "$2" ] && [ "$2" = "$3" ]; then
    echo "ok [$1]: $2"
  else
    echo "FAIL [$1]: \"$2\", expected \"$3\"" >&2
    failures=$((failures + 1))
  fi
}
check "release version is CMake's" "$release_version" "$cmake_version"
check "release version is the changelog's" "$release_version" "$changelog_version"
check "release date is the changelog's" "$release_date" "$changelog_date"
check "launches the installed desktop entry" "$launchable" "$installed_desktop"
check "English name is the menu's" "$name_en" "$menu_name_en"
check "Bulgarian name is the menu's" "$name_bg" "$menu_name_bg"
check "the demo's Bulgarian name is the Windows Start menu's" "$demo_name_bg" "$windows_demo_name"
for entry in "$packaging"/*.desktop; do
  entry=$(basename "$entry")
  installed=$(grep -c "packaging/$entry" "$source_dir/cmake/install.cmake" || true)
  check "$entry is installed" "$installed" 1
done
if [ -n "$summary_bg" ]; then
  echo "ok [Bulgarian summary]: $summary_bg"
else
  echo "FAIL [Bulgarian summary]: missing" >&2
  failures=$((failures + 1))
fi

exit $((failures > 0))
