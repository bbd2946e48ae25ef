#!/usr/bin/env bash
# The whole video path through the running program beside FFmpeg's own pipeline, in one run on the
# same moving scene: for each size, start the scene (perf/xvfb-scene.sh), then, run after run, the
# qelhost program streaming it to the test tablet (bench/program-run.sh: capture to the last
# datagram as the tablet receives it) and perf/peer-ffmpeg.sh --latency (x11grab -> x264 ->
# MPEG-TS/UDP), both on the same CPUs, and stop it. Both stamp a frame just before its grab
# request and time it to the arrival of its last datagram. At the end, the median of each figure
# over the runs and the ratios ours/peer.
#
#   bench/program-path-vs-ffmpeg.sh [--sizes "1920x1080 2732x2048"] [--seconds 20] [--warmup 2]
#                                   [--runs 2] [--cpus 0,1] [--tablet-cpus LIST]
#                                   [--quality auto|retina|balanced|performance] [--mbit N|peer]
#                                   [--perf DIR] [--build DIR]
#
# Quality auto: retina (40 Mbit/s, the screen not scaled) where the screen's longest side is above
# 2560, balanced (25 Mbit/s) otherwise. The peer spends what x264's CRF 23 spends. --mbit N has
# the program spend N Mbit/s whatever the quality (which still sizes the picture); --mbit peer
# what the peer spent: each run then has the peer first and the program at the peer's Mbit/s of
# that run. --build DIR: the program and the test tablet of that build (DIR/host/qelhost,
# DIR/tests/tablet/qel-tablet), such as a copy kept from before a change. The program's
# window is --seconds less --warmup, counted from its first frame at the tablet; the peer's is its
# own (from the first report after 2 s to the last one). The tablet runs on --tablet-cpus (default:
# every CPU but --cpus, where the peer's receiver runs too).
# DIR of the perf harness: --perf, else $QEL_PERF_DIR, else ../shared/perf beside the checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes="1920x1080 2732x2048" seconds=20 warmup=2 runs=2 cpus=0,1 quality=auto mbit=""
tablet_cpus=()
perf=""
build=${QEL_BUILD_DIR:-$root/build}
arguments=("$@")
while (($#)); do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --tablet-cpus) tablet_cpus=(--tablet-cpus "$2"); shift 2 ;;
    --quality) quality=$2; shift 2 ;;
    --mbit) mbit=$2; shift 2 ;;
    --perf) perf=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "program-path-vs-ffmpeg: unknown argument $1" >&2; exit 2 ;;
  esac
done
for tool in host/qelhost tests/tablet/qel-tablet; do
  [[ -x $build/$tool ]] || { echo "program-path-vs-ffmpeg: build $build/$tool first (scripts/build)" >&2; exit 2; }
done
source "$root/bench/perf-scene.bash"
perf_setup program-path-vs-ffmpeg "$perf"

# The whole benchmark runs in a network namespace of its own where the kernel allows it: the
# program's listeners are never open beyond that namespace's loopback, and the scene's X server is
# reached by its abstract socket there, which no X server of another namespace can take over (its
# socket file can be). The peer's UDP stays on loopback as before.
if [[ -z ${QEL_BENCH_IN_OWN_NETWORK:-} ]] && unshare --net -- true 2>/dev/null; then
  exec env QEL_BENCH_IN_OWN_NETWORK=1 unshare --net -- "$0" "${arguments[@]}"
fi
own_network_flag=()
if [[ -n ${QEL_BENCH_IN_OWN_NETWORK:-} ]]; then
  ip link set lo up
  own_network_flag=(--own-network)
elif [[ -e /run/avahi-daemon/socket ]]; then
  # Without a namespace the program listens on every interface while it runs; it announces itself
  # only through an Avahi daemon, so none may be running then.
  echo "program-path-vs-ffmpeg: no network namespace and an Avahi daemon runs: not starting" >&2
  exit 2
fi

log=$(mktemp /tmp/program-path-vs-ffmpeg.XXXXXX.log)
logs=/tmp/perfwork/program/$(date +%Y%m%d-%H%M%S)
trap 'scene_stop; rm -f "$log"' EXIT
echo "# program-path-vs-ffmpeg $(date -Is) cpus=$cpus seconds=$seconds warmup=$warmup runs=$runs" \
  "build=$build mbit=${mbit:-quality}" \
  "network=$([[ ${#own_network_flag[@]} -gt 0 ]] && echo own || echo machine) logs=$logs" \
  "$(ffmpeg -hide_banner -version | head -1)"
echo "# load: $(uptime)"
for size in $sizes; do
  q=$(quality_for_size "$quality" "$size")
  scene_start "$size"
  for run in $(seq "$runs"); do
    rate=()
    if [[ $mbit == peer ]]; then
      peer_line=$(peer_latency_run x264 "$cpus" "$seconds" "$run" | tee -a "$log")
      rate=(--mbit "$(sed -nE 's/^peer .* mbit_s=([0-9.]+).*/\1/p' <<<"$peer_line")")
    elif [[ -n $mbit ]]; then
      rate=(--mbit "$mbit")
    fi
    # A failed run (its logs say why) is tried once more before the peer's turn.
    for try in 1 2; do
      "$root/bench/program-run.sh" --display "$scene" --size "$size" \
        --perf "$perf" --xvfb "$scene_xvfb_pid" --quality "$q" "${rate[@]}" --cpus "$cpus" \
        "${tablet_cpus[@]}" \
        --warmup "$warmup" --seconds "$(awk -v s="$seconds" -v w="$warmup" 'BEGIN {print s - w}')" \
        --run "$run" --build "$build" --logs "$logs/$size-$run-$try" "${own_network_flag[@]}" \
        | tee -a "$log" && break
      echo "# our run $run at $size failed (try $try): logs in $logs/$size-$run-$try"
    done
    if [[ $mbit != peer ]]; then
      peer_latency_run x264 "$cpus" "$seconds" "$run" | tee -a "$log"
    fi
  done
  echo "# load: $(uptime)"
  scene_stop
done

# Medians over the runs, side by side, and the ratios ours/peer.
python3 "$root/bench/ratios.py" "$log"
