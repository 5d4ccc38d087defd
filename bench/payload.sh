#!/usr/bin/env bash
# Extraction speed and memory against cp and tar, measured in one run on one file system.
#   bash bench/payload.sh [BUILD_DIR] [WORK_DIR]
# (a) four items of 256 MiB, against cp -r of the same files;
# (b) 65,535 one-KiB files in 64 sub-folders, against tar -x of an uncompressed tar of the tree.
# Each installer is packed twice: as setup-pack packs it, with the digests that extraction checks,
# and --unchecked, which shows what the check costs. Each command runs five times, in rounds whose
# order turns by one each time, each run into a folder no run used before (see run_case); the
# median time counts, and so does the median of the rounds' own ratios. Peak RSS comes from
# /usr/bin/time; its two parts, the private memory (RssAnon: anonymous pages, the process's own)
# and the mapped files' pages (RssFile: the program and the payload read through its mapping, pages
# of the page cache that the kernel may drop at any time), are sampled every 2 ms in one more run
# of each installer, apart from the timed ones (sampled peaks, so their sum may fall short of the
# peak RSS). The load average is printed with each case and round, since the machine may be shared;
# BENCH_CPUS=LIST (for taskset -c) runs the measured commands on those CPUs only.
# With BASELINE=OTHER_BUILD_DIR, that build's bench-install is packed (checked) too and run in the
# same rounds, so that two versions of the code are compared under the same load. ONLY=a or ONLY=b
# runs one case. Case (b) needs about 4 GiB of free space for the runs' folders it keeps.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d "${TMPDIR:-/var/tmp}/setup-bench-XXXXXX")}
mkdir -p "$work"; work=$(realpath "$work")
# When this script last removed the many files of case (b): see run_case.
stamp=${TMPDIR:-/var/tmp}/setup-bench-payload.removed
removes_many=0
trap 'rm -rf "$work"; [ "$removes_many" = 0 ] || touch "$stamp"' EXIT
export SETUP_ROOT="$work/root"
if [ -z "${1:-}" ] && [ ! -x "$build/bench-install" ]; then
  bash "$(dirname "$0")/../.ci/deps.sh" host && bash "$(dirname "$0")/../.ci/build" "$build"
fi
[ -x "$build/bench-install" ] || { echo "build bench-install first (cmake --build $build)"; exit 1; }

winpath() { printf 'Z:%s' "${1//\//\\}"; }
# The measured commands run on the CPUs of BENCH_CPUS (a taskset list) when it is given.
pin=()
[ -z "${BENCH_CPUS:-}" ] || pin=(taskset -c "$BENCH_CPUS")
# Prints elapsed seconds, max RSS in KiB, the exit status and the processor time (user + system) of
# one command.
measure() {
  /usr/bin/time -f '%e %M %x %U %S' -o "$work/time.out" "${pin[@]}" "$@" >/dev/null || true
  local e m x u s
  read -r e m x u s < <(tail -n 1 "$work/time.out")
  echo "$e $m $x $(echo "$u + $s" | bc -l)"
}
median() { sort -n | sed -n 3p; }

# The rounds of one case. Each run writes into a folder that no run used before, after a sync, so
# that no run pays the write-back of the one before it, and after the files that the runs read were
# read once, so that none reads them from the disk; the order turns by one command each round, so
# that every command takes every place. Where KEEP=1, the runs' folders are removed only after the
# last round: a file system without a journal (this machine's ext4) passes over the inodes freed in
# the last minute (six, while their table block is unwritten) one by one when it looks for a free
# one, so a run that came after the removal of another run's 65,535 files took up to half as long
# again. Otherwise each run's folder is removed right after it. Beside the ratio of the medians, the
# median of each round's own ratio (two runs seconds apart) is printed: it is the steadier when the
# machine's speed drifts between rounds.
run_case() {  # name, the files the runs read, the reference command ($1: its folder), then our
  local name=$1 inputs=$2  # installers as "label=FILE"
  shift 2
  local commands=("reference=$1" "${@:2}") t m x c round k n=$(($#)) out load loads=()
  declare -A times cpu rss
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  mkdir -p "$work/out"
  for round in 1 2 3 4 5; do
    loads+=("$(cut -d' ' -f1 /proc/loadavg)")
    for ((k = 0; k < n; k++)); do
      local i=${commands[$(((round - 1 + k) % n))]}
      out=$work/out/$round-${i%%=*}
      mkdir -p "$out"; sync
      cat $inputs >/dev/null
      if [ "${i%%=*}" = reference ]; then
        read -r t _ x c < <(measure bash -c "${i#*=}" _ "$out")
      else
        read -r t m x c < <(measure "${i#*=}" "$(winpath "$out")")
        [ "$m" -gt "${rss[$i]:-0}" ] && rss[$i]=$m
      fi
      [ "$x" = 0 ] || { echo "${i#*=} failed" >&2; exit 1; }
      times[$i]+="$t "
      cpu[$i]+="$c "
      [ "${KEEP:-0}" = 1 ] || { rm -rf "$out"; sync; }
    done
  done
  local ref our anon mapped rounds
  ref=$(printf '%s\n' ${times[${commands[0]}]} | median)
  printf '%-40s %6.2f s (processor %.2f s)   runs %s\n' "$name, reference" "$ref" \
    "$(printf '%s\n' ${cpu[${commands[0]}]} | median)" "${times[${commands[0]}]% }"
  for i in "${@:2}"; do
    mkdir -p "$work/out/memory-${i%%=*}"; sync
    read -r anon _ _ x mapped < <(python3 "$here/sample_memory.py" -- "${pin[@]}" "${i#*=}" "$(winpath "$work/out/memory-${i%%=*}")")
    [ "$x" = 0 ] || { echo "${i#*=} failed" >&2; exit 1; }
    our=$(printf '%s\n' ${times[$i]} | median)
    rounds=$(paste -d' ' <(printf '%s\n' ${times[$i]}) <(printf '%s\n' ${times[${commands[0]}]}) |
      while read -r a b; do echo "$a / $b" | bc -l; done)
    printf '%-40s %6.2f s (processor %.2f s)   ratio %5.2f (of rounds %5.2f)   peak RSS %5.1f MiB = RssAnon %4.1f + RssFile %5.1f\n' \
      "$name, ${i%%=*}" "$our" "$(printf '%s\n' ${cpu[$i]} | median)" "$(echo "$our / $ref" | bc -l)" \
      "$(echo "$rounds" | median)" \
      "$(echo "${rss[$i]} / 1024" | bc -l)" "$(echo "$anon / 1024" | bc -l)" "$(echo "$mapped / 1024" | bc -l)"
    printf '%-40s runs %s; ratios of rounds %s\n' "" "${times[$i]% }" "$(printf '%.2f ' $rounds)"
  done
  echo "  (load average before: $load; at each round: ${loads[*]}; after: $(cut -d' ' -f1-3 /proc/loadavg))"
  rm -rf "$work/out"; sync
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
run_case "(a) 4 x 256 MiB vs cp -r" "$work/big/* $work/big*.exe" "cp -r '$work/big' \"\$1/big\"" "checked=$work/big.exe" "unchecked=$work/big-unchecked.exe" \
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
removes_many=1
# Inodes that an earlier run of this script freed are passed over for six minutes (see run_case).
if [ -e "$stamp" ] && wait=$((360 - $(date +%s) + $(stat -c %Y "$stamp"))) && [ "$wait" -gt 0 ]; then
  echo "(b) waits $wait s: an earlier run removed its files less than six minutes ago"
  sleep "$wait"
fi
KEEP=1 run_case "(b) 65,535 x 1 KiB vs tar -x" "$work/small.tar $work/small*.exe" "tar -C \"\$1\" -xf '$work/small.tar'" "checked=$work/small.exe" \
  "unchecked=$work/small-unchecked.exe" "${baseline[@]}"
