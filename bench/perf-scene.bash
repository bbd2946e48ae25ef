# shellcheck shell=bash
# Sourced by the bench/*-vs-ffmpeg.sh scripts: finds the perf harness (perf/xvfb-scene.sh and
# perf/peer-ffmpeg.sh), makes sure FFmpeg is there for the peer, and starts, checks and stops the
# moving Xvfb scene that ours and the peer measure in the same run. The scene is stopped on exit.
# The caller sets $root, the checkout.
#
#   perf_setup NAME DIR     DIR: --perf as given (may be empty); sets $perf
#   scene_start WxH         starts and checks a scene; sets $scene (:N) and $scene_xvfb_pid
#   scene_stop
#   process_cpu_seconds PID utime+stime of a process so far
#   quality_for_size Q WxH  Q, or for "auto" the stream quality that encodes the whole screen
#   peer_latency_run VARIANT CPUS SECONDS RUN
#                           one perf/peer-ffmpeg.sh --latency run on the scene, its line tagged

perf_setup() {
  local name=$1 candidate
  perf=${2:-${QEL_PERF_DIR:-}}
  if [[ -z $perf ]]; then
    for candidate in "${root:?}/../shared/perf" "${root:?}/../../shared/perf"; do
      [[ -x $candidate/xvfb-scene.sh ]] && perf=$(cd "$candidate" && pwd) && break
    done
  fi
  [[ -n $perf && -x $perf/xvfb-scene.sh ]] || { echo "$name: no perf harness (--perf DIR)" >&2; exit 2; }
  # FFmpeg is a measuring tool here, not something Qelhost needs: it is installed when missing.
  if ! command -v ffmpeg >/dev/null; then
    echo "$name: installing ffmpeg for the peer measurement"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ffmpeg x11-utils >/dev/null
  fi
  trap scene_stop EXIT
}

scene_start() {
  local line
  line=$("$perf/xvfb-scene.sh" start "$1")
  echo "# $line"
  scene=$(sed -E 's/.*DISPLAY=(:[0-9]+).*/\1/' <<<"$line")
  # shellcheck disable=SC2034  # read by the caller
  scene_xvfb_pid=$(sed -E 's/.*XVFB_PID=([0-9]+).*/\1/' <<<"$line")
  "$perf/xvfb-scene.sh" check "$scene" | sed 's/^/# /'
}

scene_stop() {
  if [[ -n ${scene:-} ]]; then
    "$perf/xvfb-scene.sh" stop "$scene" | sed 's/^/# /' || true
  fi
  scene=""
}

process_cpu_seconds() {
  local stat
  stat=$(cat "/proc/$1/stat") || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086  # split the fields on purpose
  set -- $stat
  awk -v u="${12}" -v s="${13}" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f\n", (u + s) / hz}'
}

# Retina (no limit on the capture size, 40 Mbit/s) where the screen's longest side is above
# balanced's 2560, so that the whole screen is encoded; balanced (25 Mbit/s) otherwise.
quality_for_size() {
  local w=${2%x*} h=${2#*x}
  if [[ $1 != auto ]]; then
    echo "$1"
  elif ((w > 2560 || h > 2560)); then
    echo retina
  else
    echo balanced
  fi
}

peer_latency_run() {
  "$perf/peer-ffmpeg.sh" --display "$scene" --cpus "$2" --variant "$1" --runs 1 --seconds "$3" \
    --latency | sed "s/^peer .*/& run=$4/"
}
