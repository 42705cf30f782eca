#!/usr/bin/env bash
# Validates the menu entries and the software centre entries of an installed tree (ROOT/usr
# as the package lays it out) and fails on any finding:
#   desktop-file-validate   each usr/share/applications/*.desktop, with nothing to say;
#   appstreamcli            validate-tree: each usr/share/metainfo/*.metainfo.xml and the
#                           desktop entry it launches, no issue above pedantic.
# The one pedantic allowance: the AppStream ID is the maintainers' domain vedrikon.invalid
# reversed, and appstreamcli knows no top-level domain "invalid" (cid-maybe-not-rdns).
# AppStream 1.0 wants the developer as <developer id=...><name>, and calls the older
# <developer_name> deprecated; AppStream 0.16 (Debian 12) knows only the older one and
# calls the newer an unknown tag. The entry is written in 1.0's form, and an appstreamcli
# older than 1.0 validates a copy of the tree in which that element alone is written in
# its own form: everything else is checked as it stands, by either version.
# Usage: validate_menu_metadata.sh ROOT
set -euo pipefail
root=$1
failed=0

mapfile -t desktop_files < <(find "$root/usr/share/applications" -name '*.desktop' 2>/dev/null | sort)
if [ ${#desktop_files[@]} -eq 0 ]; then
  echo "no desktop file in $root/usr/share/applications" >&2
  failed=1
fi
for file in "${desktop_files[@]}"; do
  name=${file#"$root"/}
  if findings=$(desktop-file-validate "$file" 2>&1) && [ -z "$findings" ]; then
    echo "desktop-file-validate $name: no finding"
  else
    echo "desktop-file-validate $name:" >&2
    echo "$findings" >&2
    failed=1
  fi
done

mapfile -t metainfo_files < <(find "$root/usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | sort)
if [ ${#metainfo_files[@]} -eq 0 ]; then
  echo "no AppStream metainfo file in $root/usr/share/metainfo" >&2
  failed=1
fi
appstream_version=$(appstreamcli --version | sed -nE 's/^AppStream version: *([0-9.]+).*/\1/p')
tree=$root
if [ "${appstream_version%%.*}" -lt 1 ]; then
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  cp -a "$root/." "$tree/"
  for file in "$tree"/usr/share/metainfo/*.metainfo.xml; do
    [ -e "$file" ] || continue
    # <developer id="..."> <name>N</name> </developer>  ->  <developer_name>N</developer_name>
    sed -i -e '/^[[:space:]]*<developer[ >]/,/<\/developer>/{/<name>/!d;s|<name>\(.*\)</name>|<developer_name>\1</developer_name>|}' \
      "$file"
  done
  echo "appstreamcli $appstream_version: <developer> checked as <developer_name>"
fi
echo "appstreamcli validate-tree --no-net --strict --pedantic:"
if ! appstreamcli validate-tree --no-net --strict --pedantic \
  --override=cid-maybe-not-rdns=pedantic "$tree"; then
  failed=1
fi

exit "$failed"
