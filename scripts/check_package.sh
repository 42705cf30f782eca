#!/usr/bin/env bash
# Checks a built Debian package of Vedrikon with every validator of its kind, on the files
# the package holds, and fails on the first thing any of them has to say:
#   Depends        names every package once;
#   contents       the files a Debian user looks for (both programs, their menu entries,
#                  manual pages and README.Debian), and each menu entry's command is in
#                  the package and executable;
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

missing=()
for file in usr/bin/vedrikon usr/bin/vedrikon-demo usr/libexec/vedrikon/vedrikon-from-menu \
  usr/share/applications/vedrikon.desktop usr/share/applications/vedrikon-demo.desktop \
  usr/share/man/man1/vedrikon.1.gz usr/share/man/man1/vedrikon-demo.1.gz \
  usr/share/doc/vedrikon/README.Debian usr/share/doc/vedrikon/copyright \
  usr/share/doc/vedrikon/changelog.Debian.gz; do
  [ -f "$root/$file" ] || missing+=("/$file")
done
for entry in "$root"/usr/share/applications/*.desktop; do
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$root$command" ] || missing+=("$command (run by $(basename "$entry"))")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "the package lacks: ${missing[*]}" >&2
  failed=1
else
  echo "contents: both programs, their menu entries and manual pages, README.Debian"
fi
bash "$here/validate_menu_metadata.sh" "$root" || failed=1

echo "lintian:"
lintian --fail-on error,warning "$deb" || failed=1

if [ "$failed" -ne 0 ]; then
  echo "$(basename "$deb"): the checks above found faults" >&2
  exit 1
fi
echo "$(basename "$deb"): every check passed"
