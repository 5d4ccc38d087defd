#!/usr/bin/env bash
# Size and install time of a payload packed raw and with --compress, measured in one run.
#   bash bench/compress.sh [BUILD_DIR] [WORK_DIR]
# The payload: about 100 MiB of ordinary program files and documentation, copied from installed
# Debian packages (cmake, cmake-data, gdb, python3.11, libpython3.11-stdlib, whichever are
# installed) and /usr/share/doc, in the order a package lists them. Prints the installers' sizes,
# then the install times (five rounds, alternating: tar -x of an uncompressed tar of the same tree,
# the raw installer, the compressed one; medians), the compressed one's time as a ratio to the raw
# one's and to tar's, and the private memory (RssAnon) of each installer, sampled every 2 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d "${TMPDIR:-/var/tmp}/setup-compress-XXXXXX")}
mkdir -p "$work"; work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
export SETUP_ROOT="$work/root"
[ -x "$build/bench-install" ] || { echo "build bench-install first (cmake --build $build)"; exit 1; }

python3 - "$work/payload" <<'PY'
import os, shutil, subprocess, sys
out, limit = sys.argv[1], 100 << 20
files = []
for package in ["cmake", "cmake-data", "gdb", "python3.11", "libpython3.11-stdlib"]:
    listed = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True).stdout.split("\n")
    files += [f for f in listed if f and os.path.isfile(f) and not os.path.islink(f)]
for root, dirs, names in os.walk("/usr/share/doc"):
    dirs.sort()
    files += [os.path.join(root, n) for n in sorted(names) if os.path.isfile(os.path.join(root, n)) and not os.path.islink(os.path.join(root, n))]
total, seen, entries = 0, set(), []
for f in files:
    size = os.path.getsize(f)
    # Two files whose item names would be one (letter case, "-" against "_") keep the first.
    item = "".join("_" if c in " -./" else c for c in f[1:]).upper()
    if item in seen or total + size > limit or not f.isascii() or " " in f: continue
    seen.add(item); total += size
    os.makedirs(os.path.dirname(out + f), exist_ok=True)
    shutil.copyfile(f, out + f)
    entries.append(f[1:].replace("/", "\\"))
with open(os.path.join(out, "file.lst"), "wb") as l:
    l.write(("\r\n".join(entries + ["1.0"]) + "\r\n").encode())
print(f"payload: {len(entries)} files, {total} bytes")
PY
"$build/setup-pack" --base "$build/bench-install" --payload "$work/payload" --out "$work/raw.exe"
start=$(date +%s.%N)
"$build/setup-pack" --base "$build/bench-install" --payload "$work/payload" --out "$work/compressed.exe" --compress
echo "packing with --compress took $(echo "$(date +%s.%N) - $start" | bc -l | cut -c1-5) s"
raw=$(stat -c %s "$work/raw.exe"); compressed=$(stat -c %s "$work/compressed.exe")
printf 'installer, raw          %12d bytes\ninstaller, --compress   %12d bytes   %.3f of raw\n' "$raw" "$compressed" \
  "$(echo "$compressed / $raw" | bc -l)"
(cd "$work/payload" && tar --exclude=./file.lst -cf "$work/payload.tar" .)

winpath() { printf 'Z:%s' "${1//\//\\}"; }
seconds() {
  /usr/bin/time -f '%e %x' -o "$work/time.out" "$@" >/dev/null || true
  local e x
  read -r e x < <(tail -n 1 "$work/time.out")
  [ "$x" = 0 ] || { echo "$* failed" >&2; exit 1; }
  echo "$e"
}
median() { tr ' ' '\n' | grep . | sort -n | sed -n 3p; }
declare -A times
load=$(cut -d' ' -f1-3 /proc/loadavg)
for round in 1 2 3 4 5; do
  rm -rf "$work/out"; mkdir -p "$work/out"; sync
  times[tar]+="$(seconds tar -C "$work/out" -xf "$work/payload.tar") "
  for kind in raw compressed; do
    rm -rf "$work/out"; sync
    times[$kind]+="$(seconds "$work/$kind.exe" "$(winpath "$work/out")") "
  done
done
tar=$(echo "${times[tar]}" | median); raw=$(echo "${times[raw]}" | median); packed=$(echo "${times[compressed]}" | median)
printf 'install, tar -x of the same tree   %6.2f s\n' "$tar"
printf 'install, raw                       %6.2f s   %.2f x tar\n' "$raw" "$(echo "$raw / $tar" | bc -l)"
printf 'install, --compress                %6.2f s   %.2f x tar, %.2f x raw\n' "$packed" "$(echo "$packed / $tar" | bc -l)" \
  "$(echo "$packed / $raw" | bc -l)"
for kind in raw compressed; do
  rm -rf "$work/out"; sync
  read -r anon _ _ x mapped < <(python3 "$here/sample_memory.py" -- "$work/$kind.exe" "$(winpath "$work/out")")
  [ "$x" = 0 ] || { echo "$kind failed" >&2; exit 1; }
  printf 'private memory (RssAnon), %-10s %5.1f MiB (RssFile %5.1f MiB)\n' "$kind" "$(echo "$anon / 1024" | bc -l)" \
    "$(echo "$mapped / 1024" | bc -l)"
done
echo "(load average before: $load; after: $(cut -d' ' -f1-3 /proc/loadavg))"
