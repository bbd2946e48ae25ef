#!/usr/bin/python3
"""Measures a running streaming host over a steady window, as perf/peer-ffmpeg.sh measures FFmpeg.

    steady_window.py --pid P --tablet-pid T --latency-log FILE [--kernel-log FILE] [--xvfb X]
                     [--host-log FILE] [--warmup 2] [--seconds 18] [--own-network] --perf DIR

While the receiving tablet T runs, the CPU time of the host P and of the X server X is sampled
every 0.5 s. Once T has ended, FILE is its log, one line per frame it received whole:
"<frameId> <pts_seconds> <latency_ms>", pts on the host's clock (CLOCK_MONOTONIC) and latency from
pts to the arrival of the frame's last datagram. The window runs from the first sample at least
--warmup seconds after the first frame arrived to the last sample within --seconds after that, as
the peer's runs from one progress report to another. It prints one line of key=value figures:
frames whose pts falls in the window, frames a second, CPU per frame and cores of P (all threads,
utime+stime from /proc), cores of X, and the median, 95th percentile and maximum latency of those
frames: lat_ms_* from the --kernel-log of bench/video_sniffer.py (the kernel's receive stamps, as
the peer's) when given, tablet_lat_ms_* from the tablet's own log (the time it read them). Percentile and /proc reading are perf/peer_ffmpeg.py's own, so both sides count alike.
With --own-network (host and tablet alone in a network namespace) it adds mbit_s: the IP bytes
sent in the namespace less the IP and UDP or TCP headers, that is the video datagrams (their
19-byte fragment headers included) and the little the control link carries.
peak_rss_mb is P's peak resident set (VmHWM) at the last sample, as the peer's ru_maxrss.
With --host-log (the host's standard error) it adds the host's own account of its frames, stage
by stage: the host logs, every 2 s statistics period, the median and 95th percentile of each
stage over the frames that left in that period ("frame stages: frames=N pts=A..B grab=M/P ...").
For the periods whose frames lie in the window, stage_<name>_ms_median is the median of their
medians and stage_<name>_ms_p95 the median of their 95th percentiles; stage_periods counts them.
"""
import argparse
import re
import statistics
import sys
import time

STAGE_LINE = re.compile(r"frame stages: frames=(\d+) pts=([\d.]+)\.\.([\d.]+) (.*) \(median/p95 ms\)")
STAGE_FIGURE = re.compile(r"(\w+)=([\d.]+)/([\d.]+)")


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def network_payload_bytes():
    """IP bytes sent in this network namespace less 28 per UDP datagram and 52 per TCP segment."""
    def table(path, prefix):
        with open(path) as f:
            rows = [line.split() for line in f if line.startswith(prefix)]
        return dict(zip(rows[0][1:], map(int, rows[1][1:])))
    octets = table("/proc/net/netstat", "IpExt:")["OutOctets"]
    snmp_udp, snmp_tcp = table("/proc/net/snmp", "Udp:"), table("/proc/net/snmp", "Tcp:")
    return octets - 28 * snmp_udp["OutDatagrams"] - 52 * snmp_tcp["OutSegs"]


def peak_rss_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def stage_figures(path, t0, t1):
    """The host's periods inside [t0, t1] -> "stage_..." figures (medians over the periods)."""
    periods = []
    with open(path, errors="replace") as f:
        for line in f:
            match = STAGE_LINE.search(line)
            if match and t0 <= float(match.group(2)) and float(match.group(3)) < t1:
                periods.append({name: (float(med), float(p95))
                                for name, med, p95 in STAGE_FIGURE.findall(match.group(4))})
    figures = [f"stage_periods={len(periods)}"]
    for name in (periods[0] if periods else {}):
        figures.append(f"stage_{name}_ms_median={statistics.median(p[name][0] for p in periods):.2f}")
        figures.append(f"stage_{name}_ms_p95={statistics.median(p[name][1] for p in periods):.2f}")
    return " ".join(figures)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pid", type=int, required=True)
    ap.add_argument("--tablet-pid", type=int, required=True)
    ap.add_argument("--latency-log", required=True)
    ap.add_argument("--kernel-log")
    ap.add_argument("--xvfb", type=int)
    ap.add_argument("--host-log")
    ap.add_argument("--warmup", type=float, default=2)
    ap.add_argument("--seconds", type=float, default=18)
    ap.add_argument("--own-network", action="store_true")
    ap.add_argument("--perf", required=True, help="the perf harness (perf/peer_ffmpeg.py)")
    args = ap.parse_args()
    sys.path.insert(0, args.perf)
    from peer_ffmpeg import CLK_TCK, pct, proc_cpu_ticks

    samples = []  # (monotonic seconds, host ticks, X server ticks, network bytes)
    peak_mb = None
    while running(args.tablet_pid) and running(args.pid):
        samples.append((time.monotonic(), proc_cpu_ticks(args.pid),
                        proc_cpu_ticks(args.xvfb) if args.xvfb else 0,
                        network_payload_bytes() if args.own_network else 0))
        peak_mb = peak_rss_mb(args.pid) or peak_mb
        time.sleep(0.5)

    def read_log(path):  # [(pts, latency ms)]
        with open(path) as f:
            rows = [line.split() for line in f]
        return [(float(row[1]), float(row[2])) for row in rows if len(row) >= 3]

    frames = read_log(args.latency_log)
    if not frames:
        raise SystemExit("steady_window: no frame reached the tablet")
    first_arrival = min(pts + latency / 1000 for pts, latency in frames)
    inside = [s for s in samples
              if first_arrival + args.warmup <= s[0] <= first_arrival + args.warmup + args.seconds]
    if len(inside) < 2:
        raise SystemExit("steady_window: the tablet ended before the window did")
    (t0, cpu0, x0, n0), (t1, cpu1, x1, n1) = inside[0], inside[-1]

    def latency_figures(prefix, rows):
        values = [latency for pts, latency in rows if t0 <= pts < t1]
        return (f"{prefix}_median={pct(values, 0.5):.2f} {prefix}_p95={pct(values, 0.95):.2f} "
                f"{prefix}_max={max(values) if values else float('nan'):.2f}")

    wall = t1 - t0
    count = sum(1 for pts, _ in frames if t0 <= pts < t1)
    cpu_s = (cpu1 - cpu0) / CLK_TCK
    figures = [f"frames={count} window_s={wall:.2f} fps={count / wall:.2f}",
               f"cpu_ms_per_frame={cpu_s * 1000 / count if count else float('nan'):.2f}",
               f"cpu_cores={cpu_s / wall:.2f} xvfb_cores={(x1 - x0) / CLK_TCK / wall:.2f}"]
    if args.kernel_log:
        figures.append(latency_figures("lat_ms", read_log(args.kernel_log)))
    figures.append(latency_figures("tablet_lat_ms", frames))
    if args.own_network:
        figures.append(f"mbit_s={(n1 - n0) * 8 / wall / 1e6:.1f}")
    if peak_mb is not None:
        figures.append(f"peak_rss_mb={peak_mb:.0f}")
    if args.host_log:
        figures.append(stage_figures(args.host_log, t0, t1))
    print(" ".join(figures))


if __name__ == "__main__":
    main()
