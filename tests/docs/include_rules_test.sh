#!/usr/bin/env bash
# docs/ARCHITECTURE.md's "What may include what" names exactly the includes the code has:
# every "from -> to" that scripts/include_graph.sh finds among the folders of src/ is in
# the list, and the list names none that the code does not have. A new include between
# folders, or one that goes away, shows here until the map says so.
# Usage: include_rules_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
doc=$source_dir/docs/ARCHITECTURE.md

folders=$(find "$source_dir/src" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)

# The block's lines "to <- from, from (why), ..." (a line that starts with spaces goes on
# the one before), as "from -> to" lines; "every other folder" is every folder of src/.
documented=$(
  sed -n '/^## What may include what/,/^## /p' "$doc" | sed -n '/^```/,/^```/{/^```/d;p}' |
    awk '/^ / { line = line $0; next } { if (line != "") print line; line = $0 }
         END { if (line != "") print line }' |
    sed -E 's/\([^)]*\)//g' |
    while IFS= read -r rule; do
      to=$(sed -E 's/^ *([a-z_]+) *<-.*/\1/' <<<"$rule")
      from=$(sed -E 's/^[^<]*<- *//' <<<"$rule")
      if [ "$(xargs <<<"$from")" = "every other folder" ]; then
        from=$(grep -vx "$to" <<<"$folders" | paste -sd,)
      fi
      tr ',' '\n' <<<"$from" | xargs -n1 | sed "s/\$/ -> $to/"
    done | sort -u
)
actual=$(bash "$source_dir/scripts/include_graph.sh" | grep -- ' -> ' | sort -u)

missing=$(comm -13 <(echo "$documented") <(echo "$actual"))
stale=$(comm -23 <(echo "$documented") <(echo "$actual"))
if [ -n "$missing" ] || [ -n "$stale" ]; then
  [ -z "$missing" ] || echo "FAIL: the code has includes the map does not name:"$'\n'"$missing" >&2
  [ -z "$stale" ] || echo "FAIL: the map names includes the code does not have:"$'\n'"$stale" >&2
  exit 1
fi
echo "ok: the map names the $(wc -l <<<"$actual") includes between the folders of src/"
