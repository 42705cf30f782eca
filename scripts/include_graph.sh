#!/usr/bin/env bash
# The include graph of the folders of src/: one line "from -> to" for every folder whose
# files include another folder's headers. Fails, naming the folders, if the graph has a
# cycle: a folder must never depend, even through others, on a folder that depends on it.
# Usage: scripts/include_graph.sh [--quiet]
set -euo pipefail
cd "$(dirname "$0")/.."

edges=$(
    grep -rEo '^#include "[a-z_]+/' src --include='*.h' --include='*.cpp' |
        sed -E 's#^src/([a-z_]+)/[^:]*:\#include "([a-z_]+)/#\1 \2#' |
        awk '$1 != $2' | sort -u
)
[ "${1:-}" = --quiet ] || awk '{ print $1 " -> " $2 }' <<< "$edges"

# tsort orders the folders so that each comes before those it includes, and reports the
# folders of a cycle when there is none such order.
if ! report=$(tsort <<< "$edges" 2>&1 >/dev/null) || [ -n "$report" ]; then
    echo "include_graph: the folders of src/ include each other in a cycle:" >&2
    echo "$report" >&2
    exit 1
fi
echo "include_graph: no cycle among the folders of src/"
