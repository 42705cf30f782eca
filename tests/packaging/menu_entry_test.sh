#!/usr/bin/env bash
# The menu entries start their programs in folders of their own below the home folder, made
# if missing and kept if present, whatever folder the menu starts them in: "Vedrikon" runs
# the program in ~/Vedrikon, "Vedrikon (demo)" the demo in ~/Vedrikon/demo, apart from the
# race's files. The programs themselves (standing in for them here, scripts that write down
# which of them started, where, and with how many arguments) get no argument of the menu's.
# Each entry's command line is run as the menu runs it, with the launcher installed as the
# package installs it.
# Usage: menu_entry_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
failures=0
launcher=/usr/libexec/vedrikon/vedrikon-from-menu

fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

# desktop file, case name, home folder (relative to the scratch folder), prepare command
# (run in that home folder), expected "program folder arguments" (folder below home), and
# a file that must keep its content (below home; "-" for none).
run_case() {
  local desktop=$1 name=$2 home_name=$3 prepare=$4 expected=$5 kept=$6
  local exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$source_dir/packaging/$desktop")
  local command=${exec_line%% *} arguments=
  [ "$command" = "$exec_line" ] || arguments=${exec_line#* }
  if [ "$command" != "$launcher" ]; then
    fail "[$desktop]: the menu entry runs \"$exec_line\", not the launcher"
    return
  fi

  local scratch
  scratch=$(mktemp -d)
  local prefix="$scratch/usr" home="$scratch/$home_name"
  mkdir -p "$prefix/libexec/vedrikon" "$prefix/bin" "$home" "$scratch/menu"
  cp "$source_dir/packaging/vedrikon-from-menu" "$prefix/libexec/vedrikon/"
  for program in vedrikon vedrikon-demo; do
    cat >"$prefix/bin/$program" <<PROGRAM
#!/bin/sh
echo "$program \${PWD#"\$HOME"/} \$#" >"\$HOME/../started"
PROGRAM
    chmod +x "$prefix/bin/$program"
  done
  (cd "$home" && eval "$prepare")
  local before=
  [ "$kept" = - ] || before=$(cat "$home/$kept")

  # As the menu runs it: the command line split at its spaces (it holds no quoting).
  # shellcheck disable=SC2086
  (cd "$scratch/menu" && HOME="$home" "$prefix${launcher#/usr}" $arguments)

  local started
  started=$(cat "$scratch/started" 2>/dev/null || echo "nothing started")
  if [ "$started" != "$expected" ]; then
    fail "[$desktop, $name]: \"$started\", expected \"$expected\""
  elif [ "$kept" != - ] && [ "$(cat "$home/$kept")" != "$before" ]; then
    fail "[$desktop, $name]: $kept lost its content"
  else
    echo "ok [$desktop, $name]: $started"
  fi
  rm -rf "$scratch"
}

race_config="mkdir -p Vedrikon/data && echo '{\"baud_rate\": 19200}' >Vedrikon/data/config.json"
demo_config="mkdir -p Vedrikon/demo/data && echo '{}' >Vedrikon/demo/data/config.json"

run_case vedrikon.desktop "first start" home : "vedrikon Vedrikon 0" -
run_case vedrikon.desktop "existing folder" home "$race_config" "vedrikon Vedrikon 0" \
  Vedrikon/data/config.json
run_case vedrikon.desktop "home path with spaces" "my home" : "vedrikon Vedrikon 0" -
run_case vedrikon-demo.desktop "first start" home : "vedrikon-demo Vedrikon/demo 0" -
run_case vedrikon-demo.desktop "beside the race's folder" home "$race_config" \
  "vedrikon-demo Vedrikon/demo 0" Vedrikon/data/config.json
run_case vedrikon-demo.desktop "existing demo folder" home "$demo_config" \
  "vedrikon-demo Vedrikon/demo 0" Vedrikon/demo/data/config.json
run_case vedrikon-demo.desktop "home path with spaces" "my home" : \
  "vedrikon-demo Vedrikon/demo 0" -

exit $((failures > 0))
