#!/usr/bin/env bash
# Extraction speed and memory against cp and tar, measured in one run on one file system.
#   bash bench/payload.sh [BUILD_DIR] [WORK_DIR]
# (a) four items of 256 MiB, against cp -r of the same files;
# (b) 65,535 one-KiB files in 64 sub-folders, against tar -x of an uncompressed tar of the tree.
# Each installer is packed twice: as setup-pack packs it, with the digests that extraction checks,
# and --unchecked, which shows what the check costs. Each command runs five times, alternating; the
# median time counts. Peak RSS comes from /usr/bin/time; its two parts, the private memory (RssAnon:
# anonymous pages, the process's own) and the mapped files' pages (RssFile: the program and the
# payload read through its mapping, pages of the page cache that the kernel may drop at any time),
# are sampled every 2 ms in one more run of each installer, apart from the timed ones (sampled
# peaks, so their sum may fall short of the peak RSS). The load average is printed
# with each case, since the machine may be shared.
# With BASELINE=OTHER_BUILD_DIR, that build's bench-install is packed (checked) too and run in the
# same rounds, so that two versions of the code are compared under the same load. ONLY=a or ONLY=b
# runs one case.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d "${TMPDIR:-/var/tmp}/setup-bench-XXXXXX")}
mkdir -p "$work"; work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
export SETUP_ROOT="$work/root"
if [ -z "${1:-}" ] && [ ! -x "$build/bench-install" ]; then
  bash "$(dirname "$0")/../.ci/deps.sh" host && bash "$(dirname "$0")/../.ci/build" "$build"
fi
[ -x "$build/bench-install" ] || { echo "build bench-install first (cmake --build $build)"; exit 1; }

winpath() { printf 'Z:%s' "${1//\//\\}"; }
# Prints elapsed seconds, max RSS in KiB, the exit status and the processor time (user + system) of
# one command.
measure() {
  /usr/bin/time -f '%e %M %x %U %S' -o "$work/time.out" "$@" >/dev/null || true
  local e m x u s
  read -r e m x u s < <(tail -n 1 "$work/time.out")
  echo "$e $m $x $(echo "$u + $s" | bc -l)"
}
median() { sort -n | sed -n 3p; }

run_case() {  # name, reference command, then our installers as "label=FILE"
  local name=$1 reference=$2
  shift 2
  local ref_times=() ref_cpu=() t m x c round i load
  declare -A our_times our_cpu rss
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  for round in 1 2 3 4 5; do
    rm -rf "$work/ref" "$work/ours"; mkdir -p "$work/ref"; sync
    read -r t _ x c < <(measure bash -c "$reference")
    [ "$x" = 0 ] || { echo "$reference failed" >&2; exit 1; }
    ref_times+=("$t")
    ref_cpu+=("$c")
    rm -rf "$work/ref"; sync
    for i in "$@"; do
      rm -rf "$work/ours"; sync
      read -r t m x c < <(measure "${i#*=}" "$(winpath "$work/ours")")
      [ "$x" = 0 ] || { echo "${i#*=} failed" >&2; exit 1; }
      our_times[$i]+="$t "
      our_cpu[$i]+="$c "
      [ "$m" -gt "${rss[$i]:-0}" ] && rss[$i]=$m
    done
  done
  local ref our anon mapped
  ref=$(printf '%s\n' "${ref_times[@]}" | median)
  printf '%-40s %6.2f s (processor %.2f s)\n' "$name, reference" "$ref" "$(printf '%s\n' "${ref_cpu[@]}" | median)"
  for i in "$@"; do
    rm -rf "$work/ours"; sync
    read -r anon _ _ x mapped < <(python3 "$here/sample_memory.py" -- "${i#*=}" "$(winpath "$work/ours")")
    [ "$x" = 0 ] || { echo "${i#*=} failed" >&2; exit 1; }
    our=$(printf '%s\n' ${our_times[$i]} | median)
    printf '%-40s %6.2f s (processor %.2f s)   ratio %5.2f   peak RSS %5.1f MiB = RssAnon %4.1f + RssFile %5.1f\n' \
      "$name, ${i%%=*}" "$our" "$(printf '%s\n' ${our_cpu[$i]} | median)" "$(echo "$our / $ref" | bc -l)" \
      "$(echo "${rss[$i]} / 1024" | bc -l)" "$(echo "$anon / 1024" | bc -l)" "$(echo "$mapped / 1024" | bc -l)"
  done
  echo "  (load average before: $load; after: $(cut -d' ' -f1-3 /proc/loadavg))"
}

# (a) four large items.
if [ "${ONLY:-a}" = a ]; then
mkdir -p "$work/big"
for i in 1 2 3 4; do head -c $((256 << 20)) /dev/urandom > "$work/big/part$i.bin"; done
printf 'part1.bin\r\npart2.bin\r\npart3.bin\r\npart4.bin\r\n1.0\r\n' > "$work/big/file.lst"
"$build/setup-pack" --base "$build/bench-install" --payload "$work/big" --out "$work/big.exe"
"$build/setup-pack" --base "$build/bench-install" --payload "$work/big" --out "$work/big-unchecked.exe" --unchecked
baseline=()
if [ -n "${BASELINE:-}" ]; then
  "$build/setup-pack" --base "$BASELINE/bench-install" --payload "$work/big" --out "$work/big-baseline.exe"
  baseline=("baseline checked=$work/big-baseline.exe")
fi
run_case "(a) 4 x 256 MiB vs cp -r" "cp -r '$work/big' '$work/ref/big'" "checked=$work/big.exe" "unchecked=$work/big-unchecked.exe" \
  "${baseline[@]}"
rm -rf "$work/big" "$work"/big*.exe
fi
[ "${ONLY:-b}" = b ] || exit 0

# (b) many small files.
mkdir -p "$work/small"
python3 - "$work/small" <<'PY'
import os, sys
root = sys.argv[1]
entries = []
block = os.urandom(1024)
for i in range(65535):
    folder = f"dir{i % 64:02d}"
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    name = f"file{i:05d}.dat"
    with open(os.path.join(root, folder, name), "wb") as f:
        f.write(block[i % 512:] + block[:i % 512])
    entries.append(folder + "\\" + name)
with open(os.path.join(root, "file.lst"), "wb") as f:
    f.write(("\r\n".join(entries + ["1.0"]) + "\r\n").encode())
PY
"$build/setup-pack" --base "$build/bench-install" --payload "$work/small" --out "$work/small.exe"
"$build/setup-pack" --base "$build/bench-install" --payload "$work/small" --out "$work/small-unchecked.exe" --unchecked
baseline=()
if [ -n "${BASELINE:-}" ]; then
  "$build/setup-pack" --base "$BASELINE/bench-install" --payload "$work/small" --out "$work/small-baseline.exe"
  baseline=("baseline checked=$work/small-baseline.exe")
fi
tar -C "$work/small" -cf "$work/small.tar" .
run_case "(b) 65,535 x 1 KiB vs tar -x" "tar -C '$work/ref' -xf '$work/small.tar'" "checked=$work/small.exe" \
  "unchecked=$work/small-unchecked.exe" "${baseline[@]}"
