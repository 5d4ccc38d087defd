#!/usr/bin/env bash
# Start-up of the Windows installer's window under Wine against a bare Win32 window of the same
# size (bench-minimal-window.exe), in one run on one virtual display and one Wine prefix whose
# wineserver is started once and kept running, so that both programs pay the same: the time from
# the spawn of the Wine loader to the X server's MapNotify of the window titled "_setup" (median of RUNS
# runs each, the two programs taking turns after a warm-up run of each), the peak memory of the
# Wine process that runs the program (its VmHWM, and its RssAnon sampled every 10 ms while the
# window is painted), the CPU time of each run; then the size of the stripped i686 program without
# its payload (BUILD-WIN32/setup-bare.exe).
#
#   bash bench/startup-wine.sh [BUILD-WIN] [RUNS] [BUILD-WIN32]
# BUILD-WIN is the cross build that runs (default build-win32, the shipped i686 program, where this
# machine runs 32-bit programs under Wine; else build-win64, and the reason is printed; either is
# built when missing), BUILD-WIN32 the i686 one whose size counts (default build-win32; when it is
# missing, the size of BUILD-WIN's program is printed instead, and said to be so).
# Targets: start-up at most 1.2 x the bare window's, stripped i686 program under 1 MiB. Prints the
# figures and "targets met" or the targets missed (exit status 1); exit status 2 when a program
# cannot be measured (no window within 30 s, or it ends before showing one).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../.ci/wine-env.sh"
source "$here/wine-build.sh"
build=$(wine_bench_build "${1:-}" _setup.exe bench-minimal-window.exe setup-bare.exe) || exit 2
runs=${2:-20}
build32=${3:-$here/../build-win32}
source "$here/../tests/wine/e2e/lib.sh"
E2E_BUILD=$build
e2e_start_display
e2e_fresh_prefix
program=$(e2e_place "$build/_setup.exe" _setup.exe)
minimal=$(e2e_place "$build/bench-minimal-window.exe" bench-minimal-window.exe)

if [ -f "$build32/setup-bare.exe" ]; then
  size_of=$(cd "$build32" && pwd)/setup-bare.exe
  size_label="i686 setup-bare.exe"
  strip_tool=i686-w64-mingw32-strip
else
  size_of=$build/setup-bare.exe
  size_label="$(basename "$build")/setup-bare.exe (the i686 build is missing: this is NOT the figure the target is about)"
  strip_tool=x86_64-w64-mingw32-strip
fi
stripped="$E2E_TMP/setup-bare.stripped.exe"
"$strip_tool" -o "$stripped" "$size_of"
stripped_size=$(stat -c %s "$stripped")

echo "Measured: $build/_setup.exe, under $(basename "$(e2e_loader "$build/_setup.exe")")"
# The Wine user's environment, as the harness runs programs.
e2e_user_command
SETUP_BENCH_DIR=$here python3 - "$program" "$minimal" "$runs" "$stripped_size" "$size_label" "$E2E_TMP" "${E2E_USER_COMMAND[@]}" "$(e2e_loader "$build/_setup.exe")" <<'PYTHON'
import ctypes, os, pwd, select, statistics, subprocess, sys, time

program, minimal, runs, stripped_size, size_label, scratch = sys.argv[1:7]
runs, stripped_size = int(runs), int(stripped_size)
launcher = sys.argv[7:]  # [runuser -u USER --] env --chdir=... VAR=... /usr/lib/wine/wine64
user = None
if launcher[0] == "runuser":
    user = launcher[2]
    launcher = launcher[4:]
# The environment settings of the launcher, applied here; the user is switched by the spawn itself
# rather than by runuser, whose start would be counted in every run.
assert launcher[0] == "env"
env, loader = {}, None
for word in launcher[1:]:
    if word.startswith("--chdir="):
        continue
    if "=" in word and loader is None:
        key, value = word.split("=", 1)
        env[key] = value
    else:
        loader = word
TITLE = b"_setup"
sys.path.insert(0, os.environ["SETUP_BENCH_DIR"])
from xevents import *  # the X connection: display, root, fd, x11, XEvent, the atoms and event types


def title_of(window):
    name = ctypes.c_char_p()
    if not x11.XFetchName(display, window, ctypes.byref(name)) or not name.value:
        return None
    value = name.value
    x11.XFree(name)
    return value

class NoWindow(Exception):
    pass

def next_map(deadline, pid, path):
    """The window titled _setup mapped on the root (Wine's unmanaged windows are override-redirect
    ones, so all are looked at), or an exit with a message when the program ends first."""
    event = XEvent()
    while True:
        while x11.XPending(display):
            x11.XNextEvent(display, ctypes.byref(event))
            if event.type == MAP_NOTIFY and event.xmap.event == root and title_of(event.xmap.window) == TITLE:
                return event.xmap.window
        done, status, _ = os.wait4(pid, os.WNOHANG)
        if done:
            raise NoWindow(f"{os.path.basename(path)} ended with status {os.waitstatus_to_exitcode(status)} "
                           f"before showing a window titled {TITLE.decode()}")
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            raise NoWindow(f"{os.path.basename(path)} showed no window titled {TITLE.decode()} within 30 s")
        select.select([fd], [], [], min(remaining, 0.05))

def close(window):
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = protocols
    event.xclient.format = 32
    event.xclient.data[0] = delete_window
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)

def status_of(pid):
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.split()
    except OSError:
        return {}
    return {key: int(value[0]) for key, value in fields.items() if key in ("VmHWM", "RssAnon") and value}

def wine_process(spawned, name):
    """The process that runs the program: wine64 keeps the pid it was started with and shows the
    program's path as its command line; looked for by that name among all processes otherwise."""
    candidates = [spawned] + [int(p) for p in os.listdir("/proc") if p.isdigit() and int(p) != spawned]
    for pid in candidates:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                first = f.read().split(b"\0")[0].replace(b"\\", b"/")
        except OSError:
            continue
        if first.endswith(b"/" + name.encode()) and (pid == spawned or os.stat(f"/proc/{pid}").st_uid == os.stat(f"/proc/{spawned}").st_uid):
            return pid
    raise SystemExit(f"no process runs {name}")

def run(path):
    """Seconds from the spawn to the MapNotify; the peak RSS (VmHWM) and the highest RssAnon seen,
    in KiB; the CPU seconds of the whole run."""
    spawn = dict(cwd=os.path.dirname(path), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=open(os.path.join(scratch, "stderr"), "w"))
    if user:
        entry = pwd.getpwnam(user)
        spawn.update(user=entry.pw_uid, group=entry.pw_gid, extra_groups=[])
    start = time.perf_counter()
    child = subprocess.Popen([loader, path], **spawn)
    window = next_map(time.monotonic() + 30, child.pid, path)
    mapped = time.perf_counter() - start
    pid = wine_process(child.pid, os.path.basename(path))
    # Let it paint, so that the peak includes its fonts and pictures; RssAnon has no peak of its
    # own, so it is sampled meanwhile.
    anon = 0
    hwm = 0
    until = time.monotonic() + 0.3
    while time.monotonic() < until:
        sample = status_of(pid)
        anon = max(anon, sample.get("RssAnon", 0))
        hwm = max(hwm, sample.get("VmHWM", 0))
        time.sleep(0.01)
    close(window)
    deadline = time.monotonic() + 30
    while True:
        done, status, usage = os.wait4(child.pid, os.WNOHANG)
        if done:
            child.returncode = os.waitstatus_to_exitcode(status)
            break
        if time.monotonic() > deadline:
            os.kill(child.pid, 9)
            raise SystemExit(f"{path} did not end after its close request")
        time.sleep(0.01)
    if child.returncode != 0:
        raise SystemExit(f"{path} ended with status {child.returncode}")
    return mapped, hwm, anon, usage.ru_utime + usage.ru_stime

programs = {"installer": program, "bare Win32 window": minimal}
times = {name: [] for name in programs}
hwms = {name: [] for name in programs}
anons = {name: [] for name in programs}
cpu = {name: [] for name in programs}
# Warm-up: Wine's services in the prefix, the file system's caches. A program that shows no window
# is left out, and the other's figures are still printed.
unmeasured = {}
for name, path in list(programs.items()):
    try:
        run(path)
    except NoWindow as error:
        unmeasured[name] = str(error)
        del programs[name]
for name, reason in unmeasured.items():
    print(f"{name}: cannot be measured: {reason}", flush=True)
if not programs:
    sys.exit(2)
for _ in range(runs):
    for name, path in programs.items():
        mapped, hwm, anon, seconds = run(path)
        times[name].append(mapped)
        hwms[name].append(hwm)
        anons[name].append(anon)
        cpu[name].append(seconds)

median = {name: statistics.median(times[name]) * 1000 for name in programs}
print(f"start-up under Wine (spawn of {os.path.basename(loader)} to the window mapped), median of {runs} runs:")
for name in programs:
    print(f"  {name:20} {median[name]:7.1f} ms   (min {min(times[name]) * 1000:.1f}, max {max(times[name]) * 1000:.1f})")
ratio = None
if len(programs) == 2:
    ratio = median["installer"] / median["bare Win32 window"]
    print(f"  ratio                {ratio:7.2f}     (target at most 1.20)")
print("CPU time of the Wine process over a whole run (start, paint, close), median:")
for name in programs:
    print(f"  {name:20} {statistics.median(cpu[name]) * 1000:7.0f} ms")
print("memory of the Wine process, highest of all runs: peak RSS (VmHWM), anonymous resident (RssAnon):")
for name in programs:
    print(f"  {name:20} {max(hwms[name]) / 1024:7.1f} MiB   {max(anons[name]) / 1024:7.1f} MiB")
print(f"stripped program without payload, {size_label}: {stripped_size / 1048576:.2f} MiB "
      f"({stripped_size} bytes; target under 1 MiB)")
missed = []
if ratio is not None and ratio > 1.2: missed.append("start-up ratio")
if stripped_size >= 1048576: missed.append("stripped size")
if unmeasured:
    print("not measured: " + ", ".join(unmeasured) + ("; targets missed: " + ", ".join(missed) if missed else ""))
    sys.exit(2)
print("targets met" if not missed else "targets missed: " + ", ".join(missed))
sys.exit(1 if missed else 0)
PYTHON
