#!/usr/bin/env bash
# A benchmark that reads the X server, run on an Xvfb of its own (ended by its process id
# afterwards), so that no window of the desktop it runs from comes into its figures:
#
#   bench/on-own-xvfb.sh BENCHMARK [--build DIR] [benchmark options]
#
# e.g. bench/on-own-xvfb.sh window_list_bench, bench/on-own-xvfb.sh source_catalog_bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:?"usage: bench/on-own-xvfb.sh BENCHMARK [--build DIR] [options]"}
shift
build=${QEL_BUILD_DIR:-$root/build}
if [[ ${1:-} == --build ]]; then build=$2; shift 2; fi
[[ -x $build/bench/$bench ]] ||
  { echo "on-own-xvfb: build $build/bench/$bench first (scripts/build)" >&2; exit 2; }
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp 4>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
read -r number <"$fifo"
DISPLAY=":$number" "$build/bench/$bench" "$@"
