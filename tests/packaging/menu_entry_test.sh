#!/usr/bin/env bash
# The menu entry starts the program in ~/Vedrikon, made if missing and kept if present,
# whatever folder the menu starts it in; the program itself (standing in for it here, a
# script that writes down where it was started) gets the arguments it was given.
# Usage: menu_entry_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
failures=0

# The launcher the menu entry names, installed as the package installs it.
exec_line=$(sed -n 's/^Exec=//p' "$source_dir/packaging/vedrikon.desktop")
if [ "$exec_line" != "/usr/libexec/vedrikon/vedrikon-from-menu" ]; then
  echo "FAIL: the menu entry runs \"$exec_line\", not the launcher" >&2
  exit 1
fi

run_case() {  # name, home folder (relative to the scratch folder), prepare command
  local name=$1 home_name=$2 prepare=$3
  local scratch
  scratch=$(mktemp -d)
  local prefix="$scratch/usr" home="$scratch/$home_name"
  mkdir -p "$prefix/libexec/vedrikon" "$prefix/bin" "$home" "$scratch/menu"
  cp "$source_dir/packaging/vedrikon-from-menu" "$prefix/libexec/vedrikon/"
  cat >"$prefix/bin/vedrikon" <<'PROGRAM'
#!/bin/sh
pwd >"$HOME/../started_in"
echo "$#" >>"$HOME/../started_in"
PROGRAM
  chmod +x "$prefix/bin/vedrikon"
  (cd "$home" && eval "$prepare")

  (cd "$scratch/menu" && HOME="$home" "$prefix/libexec/vedrikon/vedrikon-from-menu")

  local expected
  expected=$(printf '%s\n0' "$home/Vedrikon")
  if [ "$(cat "$scratch/started_in" 2>/dev/null)" != "$expected" ]; then
    echo "FAIL [$name]: started in \"$(cat "$scratch/started_in" 2>/dev/null)\", expected \"$expected\"" >&2
    failures=$((failures + 1))
  elif [ "$name" = "existing folder" ] && [ ! -f "$home/Vedrikon/data/config.json" ]; then
    echo "FAIL [$name]: the existing folder lost its content" >&2
    failures=$((failures + 1))
  else
    echo "ok [$name]"
  fi
  rm -rf "$scratch"
}

run_case "first start" "home" ":"
run_case "existing folder" "home" "mkdir -p Vedrikon/data && echo '{}' >Vedrikon/data/config.json"
run_case "home path with spaces" "my home" ":"

exit $((failures > 0))
