#!/usr/bin/env bash
# The encoding benchmark beside FFmpeg's own pipeline, in one run on the same moving scene: for
# each size, start the scene (perf/xvfb-scene.sh), run encode_bench (libx264 and libx265 per frame
# on a clip grabbed from the scene) on CPUs 0,1, then perf/peer-ffmpeg.sh (x11grab -> x264 or x265
# -> MPEG-TS/UDP) on the same CPUs and scene, and stop it. The peer's "encode ms (bench)" is its
# encoder call alone, the figure to set beside encode_bench's time per frame.
#
#   bench/encode-vs-ffmpeg.sh [--sizes "1920x1080"] [--seconds 20] [--cpus 0,1] [--variants x264,x265]
#                             [--perf DIR] [--build DIR]
#
# DIR of the perf harness: --perf, else $QEL_PERF_DIR, else ../shared/perf beside the checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes="1920x1080" seconds=20 cpus=0,1 variants=x264,x265
perf=""
build=${QEL_BUILD_DIR:-$root/build}
while (($#)); do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --variants) variants=$2; shift 2 ;;
    --perf) perf=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "encode-vs-ffmpeg: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -x $build/bench/encode_bench ]] || { echo "encode-vs-ffmpeg: build $build/bench/encode_bench first (scripts/build)" >&2; exit 2; }
source "$root/bench/perf-scene.bash"
perf_setup encode-vs-ffmpeg "$perf"

echo "# encode-vs-ffmpeg $(date -Is) cpus=$cpus seconds=$seconds $(ffmpeg -hide_banner -version | head -1)"
for size in $sizes; do
  scene_start "$size"
  DISPLAY=$scene taskset -c "$cpus" "$build/bench/encode_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_min_time=3
  "$perf/peer-ffmpeg.sh" --display "$scene" --cpus "$cpus" --variant "$variants" --runs 1 --seconds "$seconds"
  scene_stop
done
