#!/usr/bin/env bash
# Fails if the program links a shared library outside the allowed ones (basename prefixes):
#   needs_only.sh PROGRAM PREFIX...
set -euo pipefail
program=$1
shift
status=0
while read -r library; do
    allowed=no
    for prefix in "$@"; do
        [[ $library == "$prefix"* ]] && allowed=yes
    done
    echo "$library: $allowed"
    [ $allowed = yes ] || status=1
done < <(readelf -d "$program" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
exit $status
