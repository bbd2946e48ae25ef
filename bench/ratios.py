#!/usr/bin/python3
"""Medians over the runs of ours and of the peer, side by side, and the ratios ours/peer.

    ratios.py LOG

LOG holds the lines the bench/*path-vs-ffmpeg.sh scripts collected in one run: "peer ..." lines of
perf/peer-ffmpeg.sh --latency, and "video_path ..." (bench/video_path) or "qelhost ..."
(bench/program-path-vs-ffmpeg.sh) lines for ours; other lines are skipped. Each line's key=value
figures are read under common names, grouped by size and codec. The program's lines also carry
the latency as the tablet read the frames (tablet_lat_ms_*); its ratio is to the peer's latency.
They carry the program's own account of its frames too (stage_<name>_ms_median and _p95): its
medians over the runs follow as a table, one row a stage, beside the latency it adds up to.
"""
import shlex
import statistics
import sys

RATIO_KEYS = ["fps", "cpu_ms_per_frame", "lat_ms_median", "lat_ms_p95", "tablet_lat_ms_median",
              "tablet_lat_ms_p95", "peak_rss_mb"]
KEYS = RATIO_KEYS + ["mbit_s", "xvfb_cores"]
STAGES = ["grab", "conversion", "encoder_wait", "encoding", "send_wait", "sending", "total"]

# Line kind: (who, the line's field for each common name).
SOURCES = {
    "video_path": ("ours", {"fps": "fps", "cpu_ms_per_frame": "cpu_ms_per_frame",
                            "lat_ms_median": "lat_grab_to_last_dgram_ms_median",
                            "lat_ms_p95": "p95", "mbit_s": "mbit_s", "xvfb_cores": "xvfb_cores"}),
    "qelhost": ("ours", {key: key for key in KEYS + [f"stage_{stage}_ms_{q}" for stage in STAGES
                                                     for q in ("median", "p95")]}),
    "peer": ("peer", {"fps": "fps", "cpu_ms_per_frame": "cpu_ms_per_frame",
                      "lat_ms_median": "lat_capture_to_last_dgram_ms_med",
                      "lat_ms_p95": "lat_capture_to_last_dgram_ms_p95",
                      "peak_rss_mb": "peak_rss_mb", "mbit_s": "mbit_s",
                      "xvfb_cores": "xvfb_cores"}),
}


def stage_table(size, codec, ours):
    """Ours' stages, median over the runs of each figure, as a table."""
    rows = [(stage, ours.get(f"stage_{stage}_ms_median"), ours.get(f"stage_{stage}_ms_p95"))
            for stage in STAGES]
    if all(median is None for _, median, _ in rows):
        return
    print(f"stages ours size={size} codec={codec} (ms, median over the runs of each 2 s period's"
          " median and p95)")
    print("| stage | median | p95 |")
    print("|---|---|---|")
    for stage, median, p95 in rows:
        if median is not None:
            print(f"| {stage} | {median:.2f} | {p95:.2f} |")


def codec_of(kind, fields):
    if kind == "video_path":
        return "hevc" if "HEVC" in fields["encoder"] else "h264"
    if kind == "peer":
        return "hevc" if fields["variant"] == "x265" else "h264"
    return fields["codec"]


def main():
    rows = {}
    for line in open(sys.argv[1]):
        kind = line.split(" ", 1)[0]
        if kind not in SOURCES:
            continue
        who, names = SOURCES[kind]
        fields = dict(t.split("=", 1) for t in shlex.split(line)[1:] if "=" in t)
        by = rows.setdefault((fields["size"], codec_of(kind, fields)), {}).setdefault(who, {})
        for key, name in names.items():
            # A figure the line lacks (ours cannot always count bytes) stays out of the median.
            if name in fields:
                by.setdefault(key, []).append(float(fields[name]))

    for (size, codec), by in rows.items():
        med = {who: {k: statistics.median(v) for k, v in figs.items()} for who, figs in by.items()}
        for who in ("ours", "peer"):
            if who in med:
                runs = len(by[who]["fps"])
                print(f"median {who} size={size} codec={codec} runs={runs} " +
                      " ".join(f"{k}={med[who][k]:.2f}" for k in KEYS if k in med[who]))
        if "ours" in med and "peer" in med:
            peer = {k: med["peer"].get(k.removeprefix("tablet_")) for k in RATIO_KEYS}
            ratio = {k: med["ours"][k] / peer[k] if peer[k] else float("nan")
                     for k in RATIO_KEYS if k in med["ours"] and peer[k] is not None}
            print(f"ratio ours/peer size={size} codec={codec} " +
                  " ".join(f"{k}={v:.2f}" for k, v in ratio.items()))
        if "ours" in med:
            stage_table(size, codec, med["ours"])


if __name__ == "__main__":
    main()
