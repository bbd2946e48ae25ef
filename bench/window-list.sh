#!/usr/bin/env bash
# The window list benchmark on an Xvfb of its own (ended by its process id afterwards):
#
#   bench/window-list.sh [--build DIR] [benchmark options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QEL_BUILD_DIR:-$root/build}
if [[ ${1:-} == --build ]]; then build=$2; shift 2; fi
[[ -x $build/bench/window_list_bench ]] ||
  { echo "window-list: build $build/bench/window_list_bench first (scripts/build)" >&2; exit 2; }
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp 4>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
read -r number <"$fifo"
DISPLAY=":$number" "$build/bench/window_list_bench" "$@"
