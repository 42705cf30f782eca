#!/usr/bin/env bash
# The tests of the Windows build, run under wine in a throwaway prefix:
#   windows_test.sh BUILD_FOLDER JOBS
# Unit and thread tests, the window's included (Qt's offscreen platform, which ctest sets),
# and the in-process cable of the simulated stations. Not here: the pseudo-terminal courses
# and the X11 title test, which Windows does not have, and the operator's whole path, which
# runs through the Windows serial link on COM ports instead (scripts/windows_serial_test.sh).
set -euo pipefail
build=$1
jobs=${2:-2}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/wine_prefix.sh
unset DISPLAY WAYLAND_DISPLAY  # headless: Qt's offscreen platform
source "$here/wine_prefix.sh"
cd "$build"
ctest --output-on-failure -j "$jobs" -L 'unit|threads|sim'
