#!/usr/bin/env bash
# The capture benchmark beside FFmpeg's own pipeline, in one run on the same moving scene:
# for each size, start the scene (perf/xvfb-scene.sh), run capture_bench (grab and conversion per
# frame) and capture_rate (frames a second the engine keeps at 60 asked) on CPUs 0,1, then
# perf/peer-ffmpeg.sh (x11grab -> x264 -> MPEG-TS/UDP) on the same CPUs and scene, and stop it.
#
#   bench/capture-vs-ffmpeg.sh [--sizes "1920x1080 2732x2048"] [--seconds 20] [--cpus 0,1]
#                              [--perf DIR] [--build DIR]
#
# DIR of the perf harness: --perf, else $QEL_PERF_DIR, else ../shared/perf beside the checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes="1920x1080 2732x2048" seconds=20 cpus=0,1
perf=""
build=${QEL_BUILD_DIR:-$root/build}
while (($#)); do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --perf) perf=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "capture-vs-ffmpeg: unknown argument $1" >&2; exit 2 ;;
  esac
done
for tool in capture_bench capture_rate; do
  [[ -x $build/bench/$tool ]] || { echo "capture-vs-ffmpeg: build $build/bench/$tool first (scripts/build)" >&2; exit 2; }
done
source "$root/bench/perf-scene.bash"
perf_setup capture-vs-ffmpeg "$perf"

echo "# capture-vs-ffmpeg $(date -Is) cpus=$cpus seconds=$seconds $(ffmpeg -hide_banner -version | head -1)"
for size in $sizes; do
  scene_start "$size"
  DISPLAY=$scene taskset -c "$cpus" "$build/bench/capture_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_min_time=2
  DISPLAY=$scene taskset -c "$cpus" "$build/bench/capture_rate" "$seconds"
  "$perf/peer-ffmpeg.sh" --display "$scene" --cpus "$cpus" --variant x264 --runs 1 --seconds "$seconds"
  DISPLAY=$scene taskset -c "$cpus" "$build/bench/capture_rate" "$seconds"
  scene_stop
done
