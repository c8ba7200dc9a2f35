#!/usr/bin/env python3
"""Keying timing benchmark: keys the same text through Keymoxd and through
Debian's cwdaemon, both onto a pseudo-terminal under the ioctl recorder, and
reports per-edge timing error and end-to-end drift for each. Beside them, in
every condition, the floor: a probe that times the same intervals the way the
keying thread does and nothing else; each Keymoxd row also gives its p99 and
largest error as multiples of the floor's, and Keymoxd's CPU use.

Run through bench/run.sh (it installs what is needed and builds the release)."""

import argparse
import csv
import multiprocessing
import os
import pty
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

MORSE = {
    "A": ".-", "B": "-...", "C": "-.-.", "D": "-..", "E": ".", "F": "..-.", "G": "--.",
    "H": "....", "I": "..", "J": ".---", "K": "-.-", "L": ".-..", "M": "--", "N": "-.",
    "O": "---", "P": ".--.", "Q": "--.-", "R": ".-.", "S": "...", "T": "-", "U": "..-",
    "V": "...-", "W": ".--", "X": "-..-", "Y": "-.--", "Z": "--..",
}
TIOCM_DTR, TIOCM_RTS = 2, 4


def nominal_intervals(text, dot, dash, element_gap, letter_gap, word_gap):
    """The (kind, on, milliseconds) intervals between the first and the last edge."""
    out = []
    words = text.split()
    for wi, word in enumerate(words):
        for li, letter in enumerate(word):
            code = MORSE[letter]
            for ei, element in enumerate(code):
                out.append(("dot" if element == "." else "dash", True, dot if element == "." else dash))
                if ei < len(code) - 1:
                    out.append(("element gap", False, element_gap))
            if li < len(word) - 1:
                out.append(("letter gap", False, letter_gap))
        if wi < len(words) - 1:
            out.append(("word gap", False, word_gap))
    return out


def read_edges(log_path, bit):
    """Times (ns) and new levels of every change of the line `bit` in a recorder
    log, on the descriptor that first switched it on (the keying program's; the
    keyboard program's own descriptor of the same port only clears it); the
    line starts off (every program clears it when it opens the port)."""
    level = False
    keyer = None
    edges = []
    with open(log_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 5:
                continue
            t, descriptor, request, bits = int(parts[0]), tuple(parts[1:3]), parts[3], int(parts[4])
            if request == "TIOCMBIS" and bits & bit:
                new = True
            elif request == "TIOCMBIC" and bits & bit:
                new = False
            elif request == "TIOCMSET":
                new = bool(bits & bit)
            else:
                continue
            if keyer is None and new:
                keyer = descriptor
            if descriptor != keyer:
                continue
            if new != level:
                edges.append((t, new))
                level = new
    return edges


def analyse(edges, expected):
    """Per-interval errors (ms) by kind, and the drift (ms) of the last edge."""
    if len(edges) != len(expected) + 1:
        raise RuntimeError(f"{len(edges)} edges keyed, {len(expected) + 1} expected")
    errors = {}
    for (t0, on), (t1, _), (kind, want_on, ms) in zip(edges, edges[1:], expected):
        if on != want_on:
            raise RuntimeError("edges out of order")
        errors.setdefault(kind, []).append((t1 - t0) / 1e6 - ms)
    ideal = sum(ms for _, _, ms in expected)
    drift = (edges[-1][0] - edges[0][0]) / 1e6 - ideal
    return errors, drift


def percentile(values, p):
    ordered = sorted(abs(v) for v in values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def busy(stop_at):
    while time.monotonic() < stop_at:
        pass


class Load:
    """One bounded busy loop per core, stopped at the end (or after `limit` s)."""

    def __init__(self, enabled, limit):
        self.procs = []
        if enabled:
            stop_at = time.monotonic() + limit
            self.procs = [multiprocessing.Process(target=busy, args=(stop_at,))
                          for _ in range(os.cpu_count() or 1)]
            for p in self.procs:
                p.start()

    def stop(self):
        for p in self.procs:
            p.terminate()
            p.join()


def run_floor(args, expected, priority):
    """The floor probe's edges (the times they came) on the intervals of `expected`."""
    intervals = " ".join(str(ms) for _, _, ms in expected)
    out = subprocess.run([args.floor, str(priority)], input=intervals, capture_output=True,
                         text=True, check=True, timeout=600).stdout
    return [(int(line.split()[1]), i % 2 == 0) for i, line in enumerate(out.splitlines())]


def run_keymoxd(args, text, cpm, priority, log_path):
    """Keymoxd's edges, and its CPU use (percent of one CPU) idle, waiting and keying."""
    out = subprocess.run([args.feeder, args.recorder, log_path, text, str(cpm), str(priority),
                          str(args.idle_seconds)],
                         check=True, timeout=600, capture_output=True, text=True).stdout
    cpu = next(line.split()[1:] for line in out.splitlines() if line.startswith("cpu "))
    return read_edges(log_path, TIOCM_RTS), [float(v) for v in cpu]


def run_road(args, text, cpm, expected, log_path):
    """The whole road: Keymox under Xvfb keys `text` through its send thread and
    Keymoxd; the edges, and Keymoxd's CPU use idle and keying (none waiting)."""
    keying_ms = round(sum(ms for _, _, ms in expected))
    out = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", args.road,
                          args.recorder, log_path, text, str(cpm), str(args.idle_seconds),
                          str(keying_ms)],
                         check=True, timeout=600, capture_output=True, text=True).stdout
    idle, keying = next(line.split()[1:] for line in out.splitlines() if line.startswith("cpu "))
    return read_edges(log_path, TIOCM_RTS), [float(idle), "", float(keying)]


def run_cwdaemon(args, text, wpm, nice, log_path):
    master, slave = pty.openpty()
    name = os.ttyname(slave)
    port = 16000 + os.getpid() % 1000
    env = dict(os.environ, LD_PRELOAD=args.recorder, KEYMOX_IOCTL_LOG=log_path)
    proc = subprocess.Popen(["cwdaemon", "-n", "-x", "n", "-d", name[len("/dev/"):], "-p", str(port),
                             "-s", str(wpm), "-P", str(nice)], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.0)
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        # Ask for a reply once the text has been keyed (cwdaemon's "h" request).
        sock.sendto(b"\x1bhdone", ("127.0.0.1", port))
        sock.sendto(text.encode(), ("127.0.0.1", port))
        # A dot lasts 1200/wpm ms; PARIS with its word gap is about 50 dots.
        sock.settimeout(2 * len(text.split()) * 50 * 1.2 / wpm + 10)
        sock.recvfrom(64)
        time.sleep(0.2)
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=10)
        os.close(master)
        os.close(slave)
    return read_edges(log_path, TIOCM_DTR)


COLUMNS = ["program", "condition", "cpm", "edges", "p50_ms", "p99_ms", "max_ms", "drift_ms",
           "p99_x_floor", "max_x_floor", "cpu_idle_pct", "cpu_waiting_pct", "cpu_keying_pct"]


def summarise(program, condition, cpm, edges, expected, floor=None, cpu=None):
    """One table row; `floor` is the floor row of the same condition, `cpu` the
    CPU use idle, waiting and keying."""
    errors, drift = analyse(edges, expected)
    timed = [e for kind, v in errors.items() if kind != "word gap" for e in v]
    row = dict.fromkeys(COLUMNS, "")
    row.update({
        "program": program, "condition": condition, "cpm": cpm,
        "edges": len(edges),
        "p50_ms": round(percentile(timed, 50), 3),
        "p99_ms": round(percentile(timed, 99), 3),
        "max_ms": round(max(abs(e) for e in timed), 3),
        "drift_ms": round(drift, 3),
    })
    # Unrounded, for the ratios of the rows measured against this one.
    row["_p99"], row["_max"] = percentile(timed, 99), max(abs(e) for e in timed)
    if floor is not None:
        for column, key in (("p99_x_floor", "_p99"), ("max_x_floor", "_max")):
            row[column] = round(row[key] / floor[key], 1) if floor[key] > 0 else "inf"
    if cpu is not None:
        row["cpu_idle_pct"], row["cpu_waiting_pct"], row["cpu_keying_pct"] = cpu
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--feeder", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--csv", required=True)
    parser.add_argument("--floor", required=True, help="the floor probe")
    parser.add_argument("--road", help="the driver of Keymox for the whole road's rows")
    parser.add_argument("--repeat", type=int, default=25, help='how many times "PARIS" is keyed')
    parser.add_argument("--idle-seconds", type=float, default=5,
                        help="how long Keymoxd's idle CPU use is measured, twice per row")
    args = parser.parse_args()
    text = " ".join(["PARIS"] * args.repeat)

    rows = []
    plan = [("idle", False, 1, cpm) for cpm in (100, 200, 400)]
    plan += [("load, priority 1", True, 1, 100), ("load, time critical", True, 3, 100)]
    with tempfile.TemporaryDirectory() as tmp:
        for condition, loaded, priority, cpm in plan:
            dot = 6000 // cpm
            # Keymoxd: dash 3, element gap 1, letter gap 3 dots; a word gap is two letter gaps.
            expected = nominal_intervals(text, dot, 3 * dot, dot, 3 * dot, 6 * dot)
            # The load outlasts the condition's four runs (each keys the text once,
            # Keymoxd's and the road's with their idle stretches) with time to spare.
            keying_s = sum(ms for _, _, ms in expected) / 1000
            load = Load(loaded, limit=2 * (4 * keying_s + 3 * args.idle_seconds) + 120)
            try:
                floor = summarise("floor", condition, cpm, run_floor(args, expected, priority),
                                  expected)
                rows.append(floor)
                # One program at a time, each onto its own pseudo-terminal.
                log = os.path.join(tmp, f"keymoxd-{cpm}-{priority}-{loaded}.log")
                edges, cpu = run_keymoxd(args, text, cpm, priority, log)
                rows.append(summarise("Keymoxd", condition, cpm, edges, expected, floor, cpu))
                if args.road and priority == 1:  # Keymox keys at priority 1
                    log = os.path.join(tmp, f"road-{cpm}-{priority}-{loaded}.log")
                    edges, cpu = run_road(args, text, cpm, expected, log)
                    rows.append(summarise("Keymox road", condition, cpm, edges, expected, floor,
                                          cpu))
                wpm = cpm // 5
                if wpm <= 60:  # cwdaemon keys 4 to 60 words per minute
                    # Its best priority where Keymoxd runs time critical, else the default.
                    nice = -20 if priority == 3 else 0
                    log = os.path.join(tmp, f"cwdaemon-{cpm}-{priority}-{loaded}.log")
                    edges = run_cwdaemon(args, text, wpm, nice, log)
                    unit = 1200 / wpm
                    # cwdaemon's word gap is its own: take the median of what it keyed.
                    probe = nominal_intervals(text, unit, 3 * unit, unit, 3 * unit, 0)
                    gaps = [(t1 - t0) / 1e6 for (t0, _), (t1, _), (kind, _, _) in
                            zip(edges, edges[1:], probe) if kind == "word gap"]
                    word_gap = statistics.median(gaps) if gaps else 7 * unit
                    expected = nominal_intervals(text, unit, 3 * unit, unit, 3 * unit, word_gap)
                    rows.append(summarise("cwdaemon", condition, cpm, edges, expected))
            finally:
                load.stop()

    with open(args.csv, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=COLUMNS, extrasaction="ignore")
        writer.writeheader()
        writer.writerows(rows)
    print("| " + " | ".join(COLUMNS) + " |")
    print("|" + "---|" * len(COLUMNS))
    for row in rows:
        print("| " + " | ".join(str(row[c]) for c in COLUMNS) + " |")


if __name__ == "__main__":
    sys.exit(main())
