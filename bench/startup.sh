#!/usr/bin/env bash
# Start-up of the installer window against a minimal FLTK program that opens an empty window of
# the same size, in one run on one virtual display: the time from process start to the window
# being mapped (the X server's MapNotify, median of N runs each, the two programs taking turns
# after a warm-up run of each) and the peak resident set size of each process after its window
# has been painted (GNU time); then the size of the stripped program without its payload (build/setup-bare).
#
#   bash bench/startup.sh [BUILD_FOLDER] [RUNS]
# Targets: at most 1.5 x the minimal program's start-up, peak RSS under 16 MiB, stripped size
# under 2 MiB. Prints the figures and "targets met" or the targets missed (exit status 1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${1:-}" ] && [ ! -x "$here/../build/bench-minimal-window" ]; then
  bash "$here/../.ci/deps.sh" host && bash "$here/../.ci/build" build
fi
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-20}
for file in _setup setup-bare bench-minimal-window; do
  [ -x "$build/$file" ] || { echo "$build/$file is missing: build first (bash .ci/build)" >&2; exit 2; }
done
source "$here/../tests/e2e/lib.sh"
e2e_start_display

stripped="$E2E_TMP/setup-bare.stripped"
strip -o "$stripped" "$build/setup-bare"
stripped_size=$(stat -c %s "$stripped")

SETUP_BENCH_DIR=$here python3 - "$build/_setup" "$build/bench-minimal-window" "$runs" "$stripped_size" "$E2E_TMP" <<'PYTHON'
import ctypes, os, select, statistics, sys, tempfile, time

program, minimal, runs, stripped_size, scratch = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
sys.path.insert(0, os.environ["SETUP_BENCH_DIR"])
from xevents import *  # the X connection: display, root, fd, x11, XEvent, the atoms and event types


def next_map(deadline):
    event = XEvent()
    while True:
        while x11.XPending(display):
            x11.XNextEvent(display, ctypes.byref(event))
            if event.type == MAP_NOTIFY and event.xmap.event == root and not event.xmap.override_redirect:
                return event.xmap.window
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise SystemExit("no window was mapped within 20 s")
        select.select([fd], [], [], remaining)

def close(window):
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = protocols
    event.xclient.format = 32
    event.xclient.data[0] = delete_window
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)

def run(path):
    """Seconds from the spawn to the MapNotify, the peak RSS in KiB, and the CPU seconds of the
    whole run (user and system; less disturbed than the clock when the machine is busy)."""
    env = dict(os.environ, SETUP_ROOT=tempfile.mkdtemp(dir=scratch))
    # GNU time measures the peak: a child of this process would carry this process's own peak
    # over its exec, one of GNU time starts from that small program's.
    peak_file = os.path.join(scratch, "peak")
    start = time.perf_counter()
    pid = os.posix_spawn("/usr/bin/time", ["/usr/bin/time", "-f", "%M %U %S", "-o", peak_file, path], env)
    window = next_map(time.monotonic() + 20)
    mapped = time.perf_counter() - start
    time.sleep(0.3)  # let it paint, so that the peak includes its fonts and pictures
    close(window)
    deadline = time.monotonic() + 20
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            raise SystemExit(f"{path} did not end after its close request")
        time.sleep(0.01)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{path} ended with status {os.waitstatus_to_exitcode(status)}")
    with open(peak_file) as f:
        peak_kib, user, system = f.read().split()[-3:]
    return mapped, int(peak_kib), float(user) + float(system)

programs = {"installer": program, "minimal FLTK window": minimal}
times = {name: [] for name in programs}
peaks = {name: [] for name in programs}
cpu = {name: [] for name in programs}
for name, path in programs.items():
    run(path)  # warm-up: caches of the file system and of fontconfig
for _ in range(runs):
    for name, path in programs.items():
        mapped, peak, seconds = run(path)
        times[name].append(mapped)
        peaks[name].append(peak)
        cpu[name].append(seconds)

median = {name: statistics.median(values) * 1000 for name, values in times.items()}
peak = {name: max(values) / 1024 for name, values in peaks.items()}
ratio = median["installer"] / median["minimal FLTK window"]
print(f"start-up to window mapped, median of {runs} runs:")
for name in programs:
    print(f"  {name:22} {median[name]:7.1f} ms   (min {min(times[name]) * 1000:.1f}, max {max(times[name]) * 1000:.1f})")
print(f"  ratio                  {ratio:7.2f}     (target at most 1.50)")
print("CPU time of a whole run (start, paint, close), median:")
for name in programs:
    print(f"  {name:22} {statistics.median(cpu[name]) * 1000:7.0f} ms")
print("peak resident set size:")
for name in programs:
    print(f"  {name:22} {peak[name]:7.1f} MiB")
print("  installer target: under 16 MiB")
print(f"stripped program without payload: {stripped_size / 1048576:.2f} MiB ({stripped_size} bytes; target under 2 MiB)")
missed = []
if ratio > 1.5: missed.append("start-up ratio")
if peak["installer"] >= 16: missed.append("peak RSS")
if stripped_size >= 2 * 1048576: missed.append("stripped size")
print("targets met" if not missed else "targets missed: " + ", ".join(missed))
sys.exit(1 if missed else 0)
PYTHON
