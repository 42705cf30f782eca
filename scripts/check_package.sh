#!/usr/bin/env bash
# Checks a built Debian package of Vedrikon with every validator of its kind, on the files
# the package holds, and fails on the first thing any of them has to say:
#   Depends        names every package once;
#   menu entry     desktop-file-validate, on each desktop file the package installs;
#   AppStream      appstreamcli validate-tree, on the installed tree: the software centre
#                  entry and the desktop entry it launches;
#   lintian        no error, no warning.
# Usage: check_package.sh PACKAGE.deb
set -euo pipefail
deb=$1
here=$(cd "$(dirname "$0")" && pwd)
failed=0

echo "== $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
twice=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sort | uniq -d)
if [ -n "$twice" ]; then
  echo "Depends names a package more than once: $(echo "$twice" | paste -sd ' ')" >&2
  echo "  Depends: $depends" >&2
  failed=1
else
  echo "Depends: every package once"
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
bash "$here/validate_menu_metadata.sh" "$root" || failed=1

echo "lintian:"
lintian --fail-on error,warning "$deb" || failed=1

if [ "$failed" -ne 0 ]; then
  echo "$(basename "$deb"): the checks above found faults" >&2
  exit 1
fi
echo "$(basename "$deb"): every check passed"
