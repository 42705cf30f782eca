#!/usr/bin/env bash
# The manual pages as `man` shows them to a Debian user: each renders without a warning
# (as lintian renders it), names what that user needs to get going (the dialout group, the
# port names, the working files, the options), and the demo's page describes every option
# the demo's own --help lists, so that the page cannot fall behind the program.
# Skipped (77) where man is not installed.
# Usage: manual_pages_test.sh SOURCE_DIR DEMO_PROGRAM
set -euo pipefail
source_dir=$1
demo=$2
packaging=$source_dir/packaging
failures=0

if ! command -v man >/dev/null; then
  echo "SKIP: man is not installed"
  exit 77
fi

fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

# The page as text, each paragraph on one line, with no word broken across lines.
rendered() {  # page file
  LC_ALL=C.UTF-8 MANWIDTH=1000 MANROFFOPT=-rHY=0 man -E UTF-8 -l "$1" 2>/dev/null
}

for page in "$packaging"/*.1; do
  name=$(basename "$page")
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then
    fail "[$name renders]: $warnings"
  else
    echo "ok [$name renders]"
  fi
done

# page, then what it must say (fixed strings)
must_say() {
  local page=$1 text
  shift
  text=$(rendered "$packaging/$page")
  for phrase in "$@"; do
    if grep -qF -- "$phrase" <<<"$text"; then
      echo "ok [$page says]: $phrase"
    else
      fail "[$page says]: nothing of \"$phrase\""
    fi
  done
}

must_say vedrikon.1 \
  "group dialout" "usermod -aG dialout" "/dev/ttyUSB0" "/dev/ttyACM0" "/dev/ttyS0" \
  "~/Vedrikon" "~/Vedrikon/demo" "data/config.json" "data/rfid_database.db" "exports/" \
  "instructions/" "logs/" "/usr/share/doc/vedrikon/README.Debian" "--help" "--version"
must_say vedrikon-demo.1 "~/Vedrikon/demo" "Ведрикон (демонстрация)"

# Every option of the demo's usage text has its own entry among the page's options: a
# line of the OPTIONS section that begins with it.
usage=$("$demo" --help)
mapfile -t options < <(grep -oE -- '--[a-z][a-z-]*' <<<"$usage" | sort -u)
if [ ${#options[@]} -lt 5 ]; then
  fail "[the demo's usage]: only ${#options[@]} options found in: $usage"
fi
entries=$(rendered "$packaging/vedrikon-demo.1" | sed -n '/^OPTIONS$/,/^[A-Z]/p')
for option in "${options[@]}"; do
  if grep -qE -- "^ +$option( |,|$)" <<<"$entries"; then
    echo "ok [vedrikon-demo.1 describes]: $option"
  else
    fail "[vedrikon-demo.1 describes]: no entry for $option, which the demo's --help lists"
  fi
done

exit $((failures > 0))
