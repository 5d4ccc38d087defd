#!/usr/bin/env bash
# Extraction speed and memory against cp and tar, measured in one run on one file system.
#   bash bench/payload.sh [BUILD_DIR] [WORK_DIR]
# (a) four items of 256 MiB, against cp -r of the same files;
# (b) 65,535 one-KiB files in 64 sub-folders, against tar -x of an uncompressed tar of the tree.
# Each installer is packed twice: as setup-pack packs it, with the digests that extraction checks,
# and --unchecked, which shows what the check costs. Each command runs five times, alternating; the
# median time counts. Peak RSS comes from /usr/bin/time -v.
set -euo pipefail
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
# Prints elapsed seconds, max RSS in KiB and the exit status of one command.
measure() {
  /usr/bin/time -f '%e %M %x' -o "$work/time.out" "$@" >/dev/null || true
  tail -n 1 "$work/time.out"
}
median() { sort -n | sed -n 3p; }

run_case() {  # name, reference command, then our installers as "label=FILE"
  local name=$1 reference=$2
  shift 2
  local ref_times=() t m x round i
  declare -A our_times rss
  for round in 1 2 3 4 5; do
    rm -rf "$work/ref" "$work/ours"; mkdir -p "$work/ref"; sync
    read -r t _ x < <(measure bash -c "$reference")
    [ "$x" = 0 ] || { echo "$reference failed" >&2; exit 1; }
    ref_times+=("$t")
    rm -rf "$work/ref"; sync
    for i in "$@"; do
      rm -rf "$work/ours"; sync
      read -r t m x < <(measure "${i#*=}" "$(winpath "$work/ours")")
      [ "$x" = 0 ] || { echo "${i#*=} failed" >&2; exit 1; }
      our_times[$i]+="$t "
      [ "$m" -gt "${rss[$i]:-0}" ] && rss[$i]=$m
    done
  done
  local ref our
  ref=$(printf '%s\n' "${ref_times[@]}" | median)
  for i in "$@"; do
    our=$(printf '%s\n' ${our_times[$i]} | median)
    printf '%-44s reference %6.2f s   ours %6.2f s   ratio %5.2f   our peak RSS %6.1f MiB\n' \
      "$name, ${i%%=*}" "$ref" "$our" "$(echo "$our / $ref" | bc -l)" "$(echo "${rss[$i]} / 1024" | bc -l)"
  done
}

# (a) four large items.
mkdir -p "$work/big"
for i in 1 2 3 4; do head -c $((256 << 20)) /dev/urandom > "$work/big/part$i.bin"; done
printf 'part1.bin\r\npart2.bin\r\npart3.bin\r\npart4.bin\r\n1.0\r\n' > "$work/big/file.lst"
"$build/setup-pack" --base "$build/bench-install" --payload "$work/big" --out "$work/big.exe"
"$build/setup-pack" --base "$build/bench-install" --payload "$work/big" --out "$work/big-unchecked.exe" --unchecked
run_case "(a) 4 x 256 MiB vs cp -r" "cp -r '$work/big' '$work/ref/big'" "checked=$work/big.exe" "unchecked=$work/big-unchecked.exe"
rm -rf "$work/big" "$work/big.exe" "$work/big-unchecked.exe"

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
tar -C "$work/small" -cf "$work/small.tar" .
run_case "(b) 65,535 x 1 KiB vs tar -x" "tar -C '$work/ref' -xf '$work/small.tar'" "checked=$work/small.exe" \
  "unchecked=$work/small-unchecked.exe"
