#!/usr/bin/env bash
# Fails if the program links a shared library outside the allowed ones (basename prefixes),
# or links none at all (a listing that came back empty proves nothing):
#   needs_only.sh PROGRAM PREFIX...
# ELF programs are read with readelf, Windows programs (PE) with objdump (OBJDUMP, the
# cross toolchain's, when set).
set -euo pipefail
program=$1
shift
needed() {
    if [[ $(head -c 2 "$program") == MZ ]]; then
        "${OBJDUMP:-objdump}" -p "$program" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p'
    else
        readelf -d "$program" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'
    fi
}
libraries=$(needed)
[ -n "$libraries" ] || { echo "no libraries listed for $program" >&2; exit 1; }
status=0
while read -r library; do
    allowed=no
    for prefix in "$@"; do
        [[ ${library,,} == "${prefix,,}"* ]] && allowed=yes
    done
    echo "$library: $allowed"
    [ $allowed = yes ] || status=1
done <<<"$libraries"
exit $status
