#!/usr/bin/env bash
# The source catalog benchmark on an Xvfb of its own (ended by its process id afterwards):
#
#   bench/source-catalog.sh [--build DIR] [benchmark options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QEL_BUILD_DIR:-$root/build}
if [[ ${1:-} == --build ]]; then build=$2; shift 2; fi
[[ -x $build/bench/source_catalog_bench ]] ||
  { echo "source-catalog: build $build/bench/source_catalog_bench first (scripts/build)" >&2; exit 2; }
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp 4>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
read -r number <"$fifo"
DISPLAY=":$number" "$build/bench/source_catalog_bench" "$@"
