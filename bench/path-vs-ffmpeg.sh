#!/usr/bin/env bash
# The whole video path beside FFmpeg's own pipeline, in one run on the same moving scene: for each
# size, start the scene (perf/xvfb-scene.sh), then, run after run, video_path (capture, conversion,
# encoding and the UDP sender to a counting receiver) and perf/peer-ffmpeg.sh --latency (x11grab ->
# x264 or x265 -> MPEG-TS/UDP), both on the same CPUs, and stop it. Both stamp a frame just before
# its grab request and time it to the kernel's receive stamp of its last datagram. At the end, the
# median of each figure over the runs and the ratios ours/peer.
#
#   bench/path-vs-ffmpeg.sh [--sizes "1920x1080 2732x2048"] [--seconds 20] [--runs 2] [--cpus 0,1]
#                           [--codecs h264,hevc] [--quality auto|retina|balanced|performance]
#                           [--mbit N] [--perf DIR] [--build DIR]
#
# Quality auto: retina (no limit on the capture size, 40 Mbit/s) where the screen's longest side
# is above balanced's 2560, so that the whole screen is encoded; balanced (25 Mbit/s) otherwise.
# The peer spends what x264's CRF 23 or x265's CRF 28 spend; the Mbit/s of both are printed, and
# --mbit sets ours to another rate than the quality's (near the peer's, to compare like with like).
# DIR of the perf harness: --perf, else $QEL_PERF_DIR, else ../shared/perf beside the checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes="1920x1080 2732x2048" seconds=20 runs=2 cpus=0,1 codecs=h264 quality=auto
mbit=()
perf=""
build=${QEL_BUILD_DIR:-$root/build}
while (($#)); do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --codecs) codecs=$2; shift 2 ;;
    --quality) quality=$2; shift 2 ;;
    --mbit) mbit=(--mbit "$2"); shift 2 ;;
    --perf) perf=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "path-vs-ffmpeg: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -x $build/bench/video_path ]] || { echo "path-vs-ffmpeg: build $build/bench/video_path first (scripts/build)" >&2; exit 2; }
source "$root/bench/perf-scene.bash"
perf_setup path-vs-ffmpeg "$perf"

log=$(mktemp /tmp/path-vs-ffmpeg.XXXXXX.log)
trap 'scene_stop; rm -f "$log"' EXIT
echo "# path-vs-ffmpeg $(date -Is) cpus=$cpus seconds=$seconds runs=$runs $(ffmpeg -hide_banner -version | head -1)"
echo "# load: $(uptime)"
for size in $sizes; do
  q=$(quality_for_size "$quality" "$size")
  scene_start "$size"
  for run in $(seq "$runs"); do
    for codec in ${codecs//,/ }; do
      variant=x264
      [[ $codec == hevc ]] && variant=x265
      x0=$(process_cpu_seconds "$scene_xvfb_pid")
      t0=$(date +%s.%N)
      ours=$(DISPLAY=$scene taskset -c "$cpus" "$build/bench/video_path" --codec "$codec" \
        --quality "$q" "${mbit[@]}" --seconds "$seconds")
      x1=$(process_cpu_seconds "$scene_xvfb_pid")
      t1=$(date +%s.%N)
      xvfb=$(awk -v a="$x0" -v b="$x1" -v s="$t0" -v e="$t1" 'BEGIN {printf "%.2f", (b - a) / (e - s)}')
      echo "$ours xvfb_cores=$xvfb run=$run" | tee -a "$log"
      peer_latency_run "$variant" "$cpus" "$seconds" "$run" | tee -a "$log"
    done
  done
  echo "# load: $(uptime)"
  scene_stop
done

# Medians over the runs, side by side, and the ratios ours/peer.
python3 "$root/bench/ratios.py" "$log"
