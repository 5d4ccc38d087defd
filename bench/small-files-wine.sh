#!/usr/bin/env bash
# Extraction of many small files by the Windows build under Wine: BUILD-WIN/bench-install.exe (the
# harness that runs InstallFiles on the payload packed into itself) gets 3,000 files of 1 to 4 KiB
# in 30 sub-folders, and installs them into an empty folder of one Wine prefix whose wineserver runs
# throughout, seven times after a warm-up run; the median wall time counts. Given a second build,
# both run in turns in the same prefix and the ratio of their medians is printed (the second one
# over the first). Without BUILD-WIN the shipped i686 build runs where this machine runs 32-bit
# programs under Wine, else the x86_64 one, and the reason is printed.
#
#   bash bench/small-files-wine.sh [BUILD-WIN] [OTHER-BUILD-WIN]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pack=${SETUP_PACK:-$here/../build/setup-pack}
[ -x "$pack" ] || { echo "$pack is missing: build the host packer" >&2; exit 2; }
source "$here/../.ci/wine-env.sh"
source "$here/wine-build.sh"
builds=("$(wine_bench_build "${1:-}" bench-install.exe)") || exit 2
if [ -n "${2:-}" ]; then builds+=("$(wine_bench_build "$2" bench-install.exe)") || exit 2; fi
# The loader of each build's machine: the 32-bit one for an i686 program.
source "$here/../tests/wine/prefix.sh"
loaders=()
for b in "${builds[@]}"; do loaders+=("$(wine_loader_of "$b/bench-install.exe")"); done
work=$(mktemp -d /tmp/setup-smallwine.XXXXXX)
chmod 755 "$work"
cleanup() {
  setup_as_wine_user env WINEPREFIX="$work/prefix" HOME="$work/home" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 - "$work/payload" <<'PY'
import os, sys
out = sys.argv[1]
names = []
for d in range(30):
    os.makedirs(os.path.join(out, "Dir%02d" % d))
    for f in range(100):
        name = "Dir%02d\\file%03d.dat" % (d, f)
        with open(os.path.join(out, "Dir%02d" % d, "file%03d.dat" % f), "wb") as file:
            file.write(bytes((i * 7 + f) & 0xFF for i in range(1024 + (f * 37) % 3072)))
        names.append(name)
with open(os.path.join(out, "file.lst"), "wb") as f:
    f.write("".join(n + "\r\n" for n in names + ["file.lst", "1.0"]).encode("ascii"))
PY
for i in "${!builds[@]}"; do
  "$pack" --base "${builds[$i]}/bench-install.exe" --payload "$work/payload" --out "$work/install$i.exe" >/dev/null
done
mkdir -p "$work/home"
[ "$(id -u)" -eq 0 ] && chown -R "$SETUP_WINE_USER" "$work"
setup_as_wine_user bash -c "source '$here/../tests/wine/prefix.sh' && wine_copy_prefix '$work'" || { echo "cannot copy the prefix" >&2; exit 2; }
run() {  # installer index: prints the wall time of one install into a new folder
  local target="$work/prefix/drive_c/target" start end
  rm -rf "$target"
  start=$(date +%s.%N)
  setup_as_wine_user env WINEPREFIX="$work/prefix" HOME="$work/home" "${loaders[$1]}" "$work/install$1.exe" 'C:\target' \
    >/dev/null 2>&1 || { echo "install $1 failed" >&2; exit 1; }
  end=$(date +%s.%N)
  [ "$(find "$target" -type f | wc -l)" = 3000 ] || { echo "install $1 left $(find "$target" -type f | wc -l) files" >&2; exit 1; }
  echo "$end - $start" | bc -l
}
setup_as_wine_user env WINEPREFIX="$work/prefix" HOME="$work/home" wineserver -p >/dev/null 2>&1 </dev/null
declare -A times
for i in "${!builds[@]}"; do run "$i" >/dev/null; done
for round in 1 2 3 4 5 6 7; do
  for i in "${!builds[@]}"; do times[$i]+="$(run "$i") "; done
done
median() { printf '%s\n' $1 | sort -n | sed -n 4p; }
for i in "${!builds[@]}"; do
  printf '%s: 3,000 small files, median of 7: %.3f s (runs: %s)\n' "${builds[$i]}" "$(median "${times[$i]}")" "${times[$i]}"
done
if [ "${#builds[@]}" = 2 ]; then
  printf 'ratio second / first: %.3f\n' "$(echo "$(median "${times[1]}") / $(median "${times[0]}")" | bc -l)"
fi
