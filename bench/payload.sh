#!/usr/bin/env bash
# Extraction speed and memory against cp and tar, measured in one run on one file system.
#   bash bench/payload.sh [BUILD_DIR] [WORK_DIR]
# (a) four items of 256 MiB, against cp -r of the same files;
# (b) 65,535 one-KiB files in 64 sub-folders, against tar -x of an uncompressed tar of the tree.
# Each command runs five times, alternating; the median time counts. Peak RSS comes from /usr/bin/time -v.
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d "${TMPDIR:-/var/tmp}/setup-bench-XXXXXX")}
mkdir -p "$work"; work=$(realpath "$work")
trap 'rm -rf "$work"' EXIT
export SETUP_ROOT="$work/root"
[ -x "$build/bench-install" ] || { echo "build bench-install first (cmake --build $build)"; exit 1; }

winpath() { printf 'Z:%s' "${1//\//\\}"; }
# Prints elapsed seconds and max RSS in KiB of one command.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time.out" "$@" >/dev/null
  cat "$work/time.out"
}
median() { sort -n | sed -n 3p; }

run_case() {  # name, reference command words ... -- (our target comes last)
  local name=$1 reference=$2 ours=$3
  local ref_times=() our_times=() rss=0
  for round in 1 2 3 4 5; do
    rm -rf "$work/ref" "$work/ours"; mkdir -p "$work/ref"; sync
    read -r t _ < <(measure bash -c "$reference")
    ref_times+=("$t")
    rm -rf "$work/ref"; sync
    read -r t m < <(measure "$ours" "$(winpath "$work/ours")")
    our_times+=("$t"); [ "$m" -gt "$rss" ] && rss=$m
  done
  local ref our
  ref=$(printf '%s\n' "${ref_times[@]}" | median)
  our=$(printf '%s\n' "${our_times[@]}" | median)
  printf '%-34s reference %6.2f s   ours %6.2f s   ratio %5.2f   our peak RSS %6.1f MiB\n' \
    "$name" "$ref" "$our" "$(echo "$our / $ref" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
}

# (a) four large items.
mkdir -p "$work/big"
for i in 1 2 3 4; do head -c $((256 << 20)) /dev/urandom > "$work/big/part$i.bin"; done
printf 'part1.bin\r\npart2.bin\r\npart3.bin\r\npart4.bin\r\n1.0\r\n' > "$work/big/file.lst"
"$build/setup-pack" --base "$build/bench-install" --payload "$work/big" --out "$work/big.exe"
run_case "(a) 4 x 256 MiB vs cp -r" "cp -r '$work/big' '$work/ref/big'" "$work/big.exe"
rm -rf "$work/big" "$work/big.exe"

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
tar -C "$work/small" -cf "$work/small.tar" .
run_case "(b) 65,535 x 1 KiB vs tar -x" "tar -C '$work/ref' -xf '$work/small.tar'" "$work/small.exe"
