#!/usr/bin/env bash
# One measured run of the qelhost program streaming an X display to the test tablet: qelhost starts
# with a home of its own whose settings pick the stream quality, pinned to --cpus; qel-tablet
# connects, receives the video over UDP and logs each whole frame's latency (pts to the arrival of
# its last datagram); bench/steady_window.py measures a steady window. Prints one line:
#   qelhost size=WxH picture=WxH codec=... quality=... mbit_asked=N frames=... fps=...
#           cpu_ms_per_frame=... cpu_cores=... xvfb_cores=... lat_ms_median=... lat_ms_p95=...
#           lat_ms_max=... [mbit_s=...] run=N tablet_frames=... tablet_gaps=... ... logs=DIR
# bench/program-path-vs-ffmpeg.sh runs it in a network namespace of its own, so that the program's
# listeners are open on that namespace's loopback alone. It ends exactly what it started.
#
#   bench/program-run.sh --display :N --size WxH --perf DIR [--xvfb PID] [--quality balanced]
#                        [--mbit N] [--cpus 0,1] [--tablet-cpus LIST] [--warmup 2] [--seconds 18]
#                        [--run 1] [--build DIR] [--logs DIR] [--own-network]
# --own-network: it runs in a network namespace of its own: its traffic then gives the Mbit/s, and
# bench/video_sniffer.py the kernel's arrival stamps of the video datagrams there.
# --mbit N: the encoder keeps N Mbit/s whatever the quality (QELHOST_VIDEO_BITRATE); the quality
# still sizes the picture.
# The line also carries the program's peak memory and its own account of the frames, stage by
# stage (stage_<name>_ms_median and _p95, from its log; see bench/steady_window.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QEL_BUILD_DIR:-$root/build}
display="" size="" perf="" xvfb="" quality=balanced cpus=0,1 tablet_cpus="" warmup=2 seconds=18
run=1 logs="" fixed_mbit=""
own_network=()
while (($#)); do
  case $1 in
    --display) display=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --perf) perf=$2; shift 2 ;;
    --xvfb) xvfb=$2; shift 2 ;;
    --quality) quality=$2; shift 2 ;;
    --mbit) fixed_mbit=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --tablet-cpus) tablet_cpus=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --run) run=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --own-network) own_network=(--own-network); shift ;;
    *) echo "program-run: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -n $display && -n $size && -n $perf ]] || { echo "program-run: --display, --size and --perf are needed" >&2; exit 2; }
case $quality in
  retina) mbit=40 ;;
  balanced) mbit=25 ;;
  performance) mbit=15 ;;
  *) echo "program-run: unknown quality $quality" >&2; exit 2 ;;
esac
fixed_rate=()
if [[ -n $fixed_mbit ]]; then
  mbit=$fixed_mbit
  fixed_rate=(QELHOST_VIDEO_BITRATE="$(awk -v m="$fixed_mbit" 'BEGIN {printf "%d", m * 1e6}')")
fi
qelhost=$build/host/qelhost tablet=$build/tests/tablet/qel-tablet
for tool in "$qelhost" "$tablet"; do
  [[ -x $tool ]] || { echo "program-run: build $tool first (scripts/build)" >&2; exit 2; }
done
if [[ -z $tablet_cpus ]]; then
  # Every CPU the program does not get, as the peer's receiver.
  tablet_cpus=$(python3 -c "import os, sys; sys.path.insert(0, '$perf'); from peer_ffmpeg import parse_cpus, fmt_cpus; print(fmt_cpus(set(range(os.cpu_count())) - parse_cpus('$cpus')))")
fi
logs=${logs:-$(mktemp -d /tmp/program-run.XXXXXX)}
mkdir -p "$logs/home/.config/Qelhost"

# In a fresh network namespace loopback starts down.
if ip -o link show lo | grep -q "state DOWN"; then
  ip link set lo up
fi

# The stream quality is a synced setting, mirrored in the user defaults file, which the program
# reads at start when the synced store has no value (on Linux it never has one). Values are tagged
# JSON texts in a QSettings INI file.
printf '[General]\nsync.macQuality={\\"s\\":\\"%s\\"}\n' "$quality" >"$logs/home/.config/Qelhost/Qelhost.ini"

qelhost_pid="" tablet_pid="" sniffer_pid=""
stop_pid() { # PID SECONDS: TERM, then KILL when it has not ended in time
  local pid=$1 i
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < $2 * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
finish() {
  stop_pid "$sniffer_pid" 5
  stop_pid "$tablet_pid" 5
  stop_pid "$qelhost_pid" 15
}
trap finish EXIT

# No adb but the program's own copy (none here): the machine's adb server, once started, would
# outlive the run inside its network namespace.
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR \
  -u QELHOST_ALLOW_SOFTWARE_HEVC -u QELHOST_SELFTEST -u QELHOST_VIDEO_BITRATE \
  HOME="$logs/home" DISPLAY="$display" QELHOST_ADB_FOLDERS= "${fixed_rate[@]}" \
  taskset -c "$cpus" "$qelhost" >"$logs/qelhost.log" 2>&1 &
qelhost_pid=$!
port=""
for _ in $(seq 300); do
  port=$(sed -nE 's/.*listening for tablets on the local network on port ([0-9]+).*/\1/p' "$logs/qelhost.log")
  [[ -n $port ]] && break
  kill -0 "$qelhost_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $port ]]; then
  echo "program-run: qelhost did not start listening; its log:" >&2
  cat "$logs/qelhost.log" >&2
  exit 1
fi

kernel_log=()
if ((${#own_network[@]})); then
  taskset -c "$tablet_cpus" python3 "$root/bench/video_sniffer.py" --log "$logs/kernel-latency.log" \
    2>"$logs/sniffer.log" &
  sniffer_pid=$!
  kernel_log=(--kernel-log "$logs/kernel-latency.log")
fi

# The tablet keeps receiving a second past the window, counted from its first picture.
# Its last picture only is written, after the window, to show the size that was streamed.
taskset -c "$tablet_cpus" "$tablet" --host 127.0.0.1 --port "$port" --latency-log "$logs/latency.log" \
  --dump-frames "$logs" --dump-limit 0 --duration "$(awk -v s="$seconds" -v w="$warmup" 'BEGIN {print s + w + 1}')" \
  >"$logs/tablet.log" 2>&1 </dev/null &
tablet_pid=$!

if ! figures=$(taskset -c "$tablet_cpus" python3 "$root/bench/steady_window.py" \
  --pid "$qelhost_pid" --tablet-pid "$tablet_pid" --latency-log "$logs/latency.log" \
  "${kernel_log[@]}" ${xvfb:+--xvfb "$xvfb"} --host-log "$logs/qelhost.log" \
  --warmup "$warmup" --seconds "$seconds" \
  "${own_network[@]}" --perf "$perf"); then
  echo "program-run: no figures; logs in $logs" >&2
  tail -n 20 "$logs/qelhost.log" "$logs/tablet.log" >&2
  exit 1
fi
# The tablet's own count: frames over UDP, gaps, nacks and retransmissions (none over TCP).
wait "$tablet_pid" || true
tablet_pid=""
received=$(grep -E '^frames=' "$logs/tablet.log" | tail -n 1 | sed -E 's/([a-z]+)=/tablet_\1=/g' || true)
picture=none
if [[ -s $logs/last.png ]]; then
  picture=$(python3 -c 'import struct, sys; print("%dx%d" % struct.unpack(">II", open(sys.argv[1], "rb").read(24)[16:24]))' "$logs/last.png")
fi
echo "qelhost size=$size picture=$picture codec=h264 quality=$quality mbit_asked=$mbit $figures run=$run" \
  "${received:-tablet_udp_video=none} logs=$logs"
