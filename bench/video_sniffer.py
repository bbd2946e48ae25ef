#!/usr/bin/python3
"""The kernel's arrival time of each video frame's last datagram on loopback, for the host's UDP
video: a packet socket on "lo" (root, in the benchmark's own network namespace) sees every
fragment datagram as it is received, stamped by the kernel (SO_TIMESTAMPNS), as the peer's
receiver stamps MPEG-TS datagrams. A tablet that reads late (a busy machine) does not move these
stamps.

    video_sniffer.py --log FILE

Every UDP datagram in the namespace that starts as a fragment does (0xBD, kind 1) is taken for
one: the host's video is the only such traffic there. Until SIGTERM or SIGINT it writes one line
per frame whose fragments all arrived: "<frameId> <pts_seconds> <latency_ms>", the latency from
pts (the host's CLOCK_MONOTONIC) to the kernel stamp of the last of them. Retransmitted
fragments of a frame already complete are left out.
"""
import argparse
import signal
import socket
import struct
import sys
import time

ETH_P_IP = 0x0800
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
FRAGMENT = struct.Struct("<BBIHHBd")  # magic 0xBD, kind 1, frame id, index, count, flags, pts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    sniffer = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
    sniffer.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    sniffer.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32 << 20)
    sniffer.bind(("lo", 0))
    partial = {}  # frame id -> (pts, indices seen, count)
    done = set()
    with open(args.log, "w", buffering=1) as log:  # a line at a time, read while it runs
        try:
            while True:
                packet, ancillary, _, address = sniffer.recvmsg(2048, 64)
                # Loopback shows each datagram going out and coming in; the arrival counts.
                if address[2] != socket.PACKET_HOST or len(packet) < 28 or packet[9] != 17:
                    continue
                header = (packet[0] & 0x0F) * 4
                payload = packet[header + 8:]
                if len(payload) < FRAGMENT.size or payload[0] != 0xBD or payload[1] != 1:
                    continue
                _, _, frame, index, count, _, pts = FRAGMENT.unpack_from(payload)
                if frame in done:
                    continue
                stamp = None
                for level, kind, data in ancillary:
                    if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                        seconds, nanoseconds = struct.unpack("qq", data[:16])
                        # A realtime stamp moved to the host's clock by the offset of the moment.
                        stamp = seconds + nanoseconds / 1e9 - (time.time() - time.monotonic())
                if stamp is None:
                    stamp = time.monotonic()
                seen = partial.setdefault(frame, (pts, set(), count))[1]
                seen.add(index)
                if len(seen) == count:
                    log.write(f"{frame} {pts:.6f} {(stamp - pts) * 1000:.3f}\n")
                    del partial[frame]
                    done.add(frame)
        finally:
            log.flush()


if __name__ == "__main__":
    main()
