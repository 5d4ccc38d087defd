#!/usr/bin/env bash
# The Windows installer's private memory during an install of a 256 MiB item under Wine: the
# Windows installer's default payload plus one item of 256 MiB is packed into BUILD-WIN/_setup.exe
# in place of its own payload, run in a fresh
# prefix on its own virtual display and driven through the whole install by keys (Next; "Accept"
# and Next in the agreement; Yes in the shortcut dialog; OK), while the anonymous resident memory
# (RssAnon) of the Wine process that runs it is sampled every 20 ms. The item must arrive byte for
# byte. The payload is to be written from the mapped image, never copied into the process's own
# memory: target a peak RssAnon under 64 MiB.
#
#   bash bench/install-memory-wine.sh [BUILD-WIN] [WORK]
# BUILD-WIN is the cross build that runs (default build-win32, the shipped i686 program, where this
# machine runs 32-bit programs under Wine; else build-win64, and the reason is printed; either is
# built when missing); the payload is packed with build/setup-pack of the host build (or $SETUP_PACK). WORK
# holds the payload and the packed installer (default: a temporary folder, removed after).
# Exit status 0 when the target is met, 1 when missed, 2 when the install cannot be measured (the
# installer shows no window, or the install goes otherwise than by those keys).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../.ci/wine-env.sh"
source "$here/wine-build.sh"
build=$(wine_bench_build "${1:-}" _setup.exe) || exit 2
pack=${SETUP_PACK:-$here/../build/setup-pack}
[ -x "$pack" ] || { echo "$pack is missing: build the host packer (cmake --build build --target setup-pack)" >&2; exit 2; }
source "$here/../tests/wine/e2e/lib.sh"
work=${2:-$E2E_TMP/work}
mkdir -p "$work"
E2E_BUILD=$build

# The Windows installer's default payload with one large item listed before the version line,
# packed in place of the installer's own payload.
payload="$work/payload"
rm -rf "$payload"
cp -r "$build/windows-payload" "$payload"
head -c $((256 << 20)) /dev/urandom >"$payload/Large.bin"
{ sed '$d' "$build/windows-payload/file.lst"; printf 'Large.bin\r\n'; tail -n 1 "$build/windows-payload/file.lst"; } >"$payload/file.lst.new"
mv "$payload/file.lst.new" "$payload/file.lst"
"$pack" --base "$build/_setup.exe" --payload "$payload" --out "$work/_setup.exe" >/dev/null

e2e_start_display
e2e_fresh_prefix
e2e_start_program "$work/_setup.exe" _setup.exe
if ! window=$(e2e_wait_window _setup 60); then
  echo "install-memory-wine.sh: the installer showed no window, so the install cannot be driven: this build has no native Win32 view yet, or it failed to start (see above)" >&2
  exit 2
fi
pid=$(e2e_program_pid)

# RssAnon has no peak of its own: it is sampled until the process ends. VmHWM, the peak of the
# whole resident set (Wine's shared libraries and the mapped image included), is the kernel's.
samples="$E2E_TMP/memory"
# The system's Python: a version manager's shim in PATH can take a second to start, and the
# sampling must have begun before the install does.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
"$python" - "$pid" "$samples" <<'PYTHON' &
import os, sys, time
pid, out = sys.argv[1], sys.argv[2]
peak = {"RssAnon": 0, "VmHWM": 0}
count = 0
open(out + ".ready", "w").close()
while True:
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in peak and value.split():
                    peak[key] = max(peak[key], int(value.split()[0]))
    except OSError:
        break
    count += 1
    time.sleep(0.02)
with open(out, "w") as f:
    f.write(f"{peak['RssAnon']} {peak['VmHWM']} {count}\n")
PYTHON
sampler=$!
for i in $(seq 100); do [ -e "$samples.ready" ] && break; sleep 0.05; done

started=$SECONDS
e2e_accept "$window"
e2e_key "$E2E_SHORTCUTS" Return
e2e_wait_gone "$E2E_SHORTCUTS" 60
e2e_key "$window" Return
e2e_wait_exit 120
elapsed=$((SECONDS - started))
wait "$sampler" || true
[ "$E2E_STATUS" = 0 ] || { echo "install-memory-wine.sh: the installer ended with status $E2E_STATUS after OK" >&2; exit 2; }
installed="$E2E_DRIVE_C/Program Files/Ravok/TORVANE/Large.bin"
cmp -s "$payload/Large.bin" "$installed" || { echo "install-memory-wine.sh: the 256 MiB item did not arrive intact ($installed)" >&2; exit 2; }

read -r anon hwm count <"$samples"
printf 'install of a 256 MiB item under Wine (%s), by keys, %d s from Next to the end; %d samples, every 20 ms:\n' "$(basename "$build")" "$elapsed" "$count"
printf '  peak RssAnon of the Wine process  %7.1f MiB   (target under 64 MiB)\n' "$(echo "$anon / 1024" | bc -l)"
printf '  peak RSS (VmHWM)                   %7.1f MiB   (the mapped image and Wine'"'"'s libraries included)\n' "$(echo "$hwm / 1024" | bc -l)"
if [ "$anon" -lt $((64 * 1024)) ]; then
  echo "target met"
else
  echo "target missed: peak RssAnon"
  exit 1
fi
