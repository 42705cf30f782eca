#!/usr/bin/env bash
# Validates the menu entries and the software centre entries of an installed tree (ROOT/usr
# as the package lays it out) and fails on any finding:
#   desktop-file-validate   each usr/share/applications/*.desktop, with nothing to say;
#   appstreamcli            validate-tree: each usr/share/metainfo/*.metainfo.xml and the
#                           desktop entry it launches, no issue above pedantic.
# The one pedantic allowance: the AppStream ID is the maintainers' domain vedrikon.invalid
# reversed, and appstreamcli knows no top-level domain "invalid" (cid-maybe-not-rdns).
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
echo "appstreamcli validate-tree --no-net --strict --pedantic:"
if ! appstreamcli validate-tree --no-net --strict --pedantic \
  --override=cid-maybe-not-rdns=pedantic "$root"; then
  failed=1
fi

exit "$failed"
