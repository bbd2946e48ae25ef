#!/usr/bin/python3
"""Measures a running streaming host over a steady window, as perf/peer-ffmpeg.sh measures FFmpeg.

    steady_window.py --pid P --latency-log FILE [--xvfb X] [--warmup 2] [--seconds 18]
                     [--first-frame-timeout 30] [--perf DIR]

FILE is the receiving tablet's log, one line per frame it received whole:
"<frameId> <pts_seconds> <latency_ms> ...", pts on the host's clock (CLOCK_MONOTONIC) and latency
from pts to the arrival of the frame's last datagram. The window opens --warmup seconds after the
first frame reached the tablet and lasts --seconds. It prints one line of key=value figures:
frames whose pts falls in the window, frames a second, CPU per frame and cores of process P (all
threads, utime+stime from /proc), of the X server X, and the median, 95th percentile and maximum
latency of those frames. Percentile and /proc reading are perf/peer_ffmpeg.py's own, so that both
sides are counted alike.
"""
import argparse
import os
import sys
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pid", type=int, required=True)
    ap.add_argument("--latency-log", required=True)
    ap.add_argument("--xvfb", type=int)
    ap.add_argument("--warmup", type=float, default=2)
    ap.add_argument("--seconds", type=float, default=18)
    ap.add_argument("--first-frame-timeout", type=float, default=30)
    ap.add_argument("--perf", required=True, help="the perf harness (perf/peer_ffmpeg.py)")
    args = ap.parse_args()
    sys.path.insert(0, args.perf)
    from peer_ffmpeg import CLK_TCK, pct, proc_cpu_ticks

    deadline = time.monotonic() + args.first_frame_timeout
    while not (os.path.exists(args.latency_log) and os.path.getsize(args.latency_log) > 0):
        if time.monotonic() > deadline:
            raise SystemExit(f"steady_window: no frame reached the tablet in {args.first_frame_timeout:.0f} s")
        os.kill(args.pid, 0)  # raises once the host has gone
        time.sleep(0.05)
    time.sleep(args.warmup)

    def sample():
        return (time.monotonic(), proc_cpu_ticks(args.pid),
                proc_cpu_ticks(args.xvfb) if args.xvfb else 0)

    t0, cpu0, x0 = sample()
    time.sleep(args.seconds)
    t1, cpu1, x1 = sample()
    # Frames grabbed inside the window still on their way are waited for.
    time.sleep(0.5)

    latencies = []
    for line in open(args.latency_log):
        fields = line.split()
        if len(fields) < 3:
            continue
        pts, latency = float(fields[1]), float(fields[2])
        if t0 <= pts < t1:
            latencies.append(latency)
    wall = t1 - t0
    frames = len(latencies)
    cpu_s = (cpu1 - cpu0) / CLK_TCK
    print(f"frames={frames} window_s={wall:.2f} fps={frames / wall:.2f} "
          f"cpu_ms_per_frame={cpu_s * 1000 / frames if frames else float('nan'):.2f} "
          f"cpu_cores={cpu_s / wall:.2f} xvfb_cores={(x1 - x0) / CLK_TCK / wall:.2f} "
          f"lat_ms_median={pct(latencies, 0.5):.2f} lat_ms_p95={pct(latencies, 0.95):.2f} "
          f"lat_ms_max={max(latencies) if latencies else float('nan'):.2f}")


if __name__ == "__main__":
    main()
