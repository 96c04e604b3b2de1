#!/usr/bin/env python3
"""Times the benchmark programs under mox and its peers, side by side.

bench.py [--set programs|everyday] [--runs N] [--mox PATH] [--plain] [--only NAME,...]
         [--markdown FILE]

Every program in programs/mox has the same program for Tcl 8.6 and Jim Tcl (programs/tcl,
which both run unchanged) and Lua 5.4 (programs/lua); each prints one line that must equal its line in
programs/expected.txt. The set "everyday" (everyday/, MOX, Tcl and Lua) holds programs of the
kinds scripts are made of: loops over lists by index, sorting with slices, an interpreter's
dispatch, matrices of rows, texts taken apart byte by byte, computed variable names, padded
reports, recursion. Implementations that are not installed are left out. Each command
runs once to check its output, then N times more, interleaved with the other
implementations (run 1 of every command, then run 2, ...), so that a slow minute on the
machine falls on all of them alike. The table gives the median wall time, the peak memory
(largest resident set of any run) and the ratios of mox to tclsh and jimsh, with their
geometric means. "mox --plain" (every cache and fast path off) is a column of its own
with --plain.
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = os.path.join(HERE, "programs")  # the set being measured (--set)


def names():
    """The set's benchmarks, in the order of its expected.txt."""
    with open(os.path.join(PROGRAMS, "expected.txt")) as handle:
        return [line.split()[0] for line in handle if line.strip()]


def peers():
    found = []
    for name, folder, ext in [("tclsh", "tcl", "tcl"), ("jimsh", "tcl", "tcl"),
                              ("lua5.4", "lua", "lua")]:
        if shutil.which(name) and os.path.isdir(os.path.join(PROGRAMS, folder)):
            found.append((name, [name], folder, ext))
    return found


# A child of this (large) Python process starts with its resident set counted in its
# peak, so the peak is taken by GNU time's small process when it is installed.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(command):
    """Runs a command; returns (exit status, stdout, wall seconds, peak resident KiB)."""
    with tempfile.NamedTemporaryFile("r", suffix=".peak") as peak_file:
        wrapped = [GNU_TIME, "-f", "%M", "-o", peak_file.name] + command if GNU_TIME else command
        start = time.perf_counter()
        child = subprocess.Popen(wrapped, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = child.stdout.read()
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        peak = usage.ru_maxrss
        if GNU_TIME:
            text = peak_file.read().strip().splitlines()
            peak = int(text[-1]) if text and text[-1].isdigit() else peak
    return os.waitstatus_to_exitcode(status), out.decode("utf-8", "replace").strip(), elapsed, peak


def expected_lines():
    lines = {}
    with open(os.path.join(PROGRAMS, "expected.txt")) as handle:
        for line in handle:
            if line.strip():
                lines[line.split()[0]] = line.strip()
    return lines


def measure(benches, impls, runs):
    """Returns {(bench, impl): (median seconds, peak KiB) or None when the output is wrong}."""
    expected = expected_lines()
    commands, results, failed = {}, {}, []
    for bench in benches:
        for label, prefix, folder, ext in impls:
            command = prefix + [os.path.join(PROGRAMS, folder, f"{bench}.{ext}")]
            status, out, seconds, peak = run_once(command)
            if status != 0 or out != expected[bench]:
                failed.append(f"{bench} / {label}: exit {status}, printed {out[:120]!r}, "
                              f"expected {expected[bench]!r}")
                results[(bench, label)] = None
                continue
            commands[(bench, label)] = command
            results[(bench, label)] = ([seconds], peak)
    for _ in range(runs):
        for key, command in commands.items():
            _, _, seconds, peak = run_once(command)
            times, most = results[key]
            times.append(seconds)
            results[key] = (times, max(most, peak))
    summary = {}
    for key, value in results.items():
        # The checking run warms the caches; the median is of the timed runs after it.
        summary[key] = None if value is None else (
            statistics.median(value[0][1:] or value[0]), value[1])
    return summary, failed


def geometric_mean(values):
    values = [v for v in values if v > 0]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def table(benches, impls, summary):
    labels = [impl[0] for impl in impls]
    head = ["benchmark"] + [f"{label} s" for label in labels]
    ratios = [peer for peer in ("tclsh", "jimsh") if peer in labels]
    head += [f"mox/{peer}" for peer in ratios] + [f"{label} MB" for label in labels]
    rows = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    collected = {peer: [] for peer in ratios}
    for bench in benches:
        cells = [bench]
        for label in labels:
            value = summary.get((bench, label))
            cells.append("FAIL" if value is None else f"{value[0]:.3f}")
        for peer in ratios:
            mine, theirs = summary.get((bench, "mox")), summary.get((bench, peer))
            if mine and theirs:
                collected[peer].append(mine[0] / theirs[0])
                cells.append(f"{mine[0] / theirs[0]:.2f}")
            else:
                cells.append("-")
        for label in labels:
            value = summary.get((bench, label))
            cells.append("-" if value is None else f"{value[1] / 1024:.1f}")
        rows.append("| " + " | ".join(cells) + " |")
    means = ["geometric mean"] + [""] * len(labels)
    means += [f"{geometric_mean(collected[peer]):.2f}" for peer in ratios] + [""] * len(labels)
    rows.append("| " + " | ".join(means) + " |")
    return "\n".join(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--set", default="programs", choices=["programs", "everyday"],
                        help="which programs to measure")
    parser.add_argument("--runs", type=int, default=10, help="timed runs per command")
    parser.add_argument("--mox", default=os.path.join(HERE, "..", "build", "mox"))
    parser.add_argument("--plain", action="store_true", help="add a column for mox --plain")
    parser.add_argument("--only", help="comma-separated benchmark names")
    parser.add_argument("--markdown", help="also write the table to this file")
    args = parser.parse_args()
    global PROGRAMS
    PROGRAMS = os.path.join(HERE, args.set)
    benches = args.only.split(",") if args.only else names()
    mox = os.path.abspath(args.mox)
    if not os.access(mox, os.X_OK):
        sys.exit(f"no mox at {mox}: build it first (scripts/build.sh build)")
    impls = [("mox", [mox], "mox", "mox")]
    if args.plain:
        impls.append(("mox --plain", [mox, "--plain"], "mox", "mox"))
    impls += peers()
    summary, failed = measure(benches, impls, args.runs)
    report = table(benches, impls, summary)
    print(report)
    if args.markdown:
        with open(args.markdown, "w") as handle:
            handle.write(report + "\n")
    for line in failed:
        print("FAIL:", line, file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
