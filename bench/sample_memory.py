#!/usr/bin/env python3
"""Samples a process's memory until it ends and prints
"PEAK_RSSANON_KIB VMHWM_KIB SAMPLES EXIT PEAK_RSSFILE_KIB".

  sample_memory.py [--every SECONDS] -- COMMAND ARGS...   runs the command and samples it
  sample_memory.py [--every SECONDS] --pid PID            samples a running process (EXIT is -)

RssAnon (the private, anonymous resident memory) and RssFile (mapped files' pages, which belong
to the page cache) have no peak of their own in /proc, so they are sampled; VmHWM, the peak of the whole resident set (mapped files included), is the kernel's and is
read at the last sample. With --ready FILE, the file is made once sampling has begun."""
import os
import subprocess
import sys
import time


def read_status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("RssAnon", "RssFile", "VmHWM") and value.split():
                values[key] = int(value.split()[0])
    return values


def main(argv):
    every, pid, ready, command = 0.002, None, None, None
    i = 0
    while i < len(argv):
        if argv[i] == "--every":
            every, i = float(argv[i + 1]), i + 2
        elif argv[i] == "--pid":
            pid, i = int(argv[i + 1]), i + 2
        elif argv[i] == "--ready":
            ready, i = argv[i + 1], i + 2
        elif argv[i] == "--":
            command = argv[i + 1:]
            break
        else:
            sys.exit(f"sample_memory.py: unknown argument {argv[i]}")
    if (pid is None) == (command is None):
        sys.exit("usage: sample_memory.py [--every S] [--ready FILE] (--pid PID | -- COMMAND ...)")
    child = None
    if command:
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
        pid = child.pid
    if ready:
        open(ready, "w").close()
    anon = mapped = hwm = count = 0
    while True:
        if child and child.poll() is not None:
            break  # a reaped child's status is gone; its last samples stand
        try:
            values = read_status(pid)
        except OSError:
            break
        # A zombie has no memory left to show.
        if "VmHWM" not in values:
            if child:
                child.wait()
            break
        anon = max(anon, values.get("RssAnon", 0))
        mapped = max(mapped, values.get("RssFile", 0))
        hwm = max(hwm, values["VmHWM"])
        count += 1
        time.sleep(every)
    status = child.wait() if child else "-"
    print(anon, hwm, count, status, mapped)


if __name__ == "__main__":
    main(sys.argv[1:])
