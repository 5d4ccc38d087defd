#!/usr/bin/env bash
# What the payload check costs the Windows build: one item of 256 MiB packed into the cross-built
# extraction harness (bench-install.exe), with the digests that extraction checks and --unchecked,
# installed under Wine in turns (the first of the two turning each round), five rounds; the harness
# times InstallFiles itself, so Wine's start of the process is left out. Target: checked at most
# 1.1 x unchecked (median of the five); the median of the rounds' own ratios is printed too.
#
#   bash bench/payload-wine.sh [BUILD-WIN] [WORK]
# BUILD-WIN defaults to build-win32 (the shipped i686 build, run by Wine's 32-bit loader), or
# build-win64 when the machine cannot run 32-bit programs; the payload is packed with
# build/setup-pack of the host build (or $SETUP_PACK). WORK holds the payload and the installers
# (default: a temporary folder, removed after). Runs as the Wine user of .ci/wine-env.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../.ci/wine-env.sh"
default=build-win32
[[ " $SETUP_WINE_ARCHES " == *" i686 "* ]] || default=build-win64
build=$(cd "${1:-$here/../$default}" && pwd)
pack=${SETUP_PACK:-$here/../build/setup-pack}
[ -f "$build/bench-install.exe" ] || { echo "$build/bench-install.exe is missing: bash .ci/build-windows" >&2; exit 2; }
[ -x "$pack" ] || { echo "$pack is missing: cmake --build build --target setup-pack" >&2; exit 2; }
work=${2:-$(mktemp -d "${TMPDIR:-/var/tmp}/setup-bench-wine-XXXXXX")}
mkdir -p "$work"; work=$(cd "$work" && pwd)
trap 'WINEPREFIX="$work/wine/prefix" setup_as_wine_user wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
chmod 755 "$work"

mkdir -p "$work/payload"
head -c $((256 << 20)) /dev/urandom >"$work/payload/Large.bin"
printf 'Large.bin\r\n1.0\r\n' >"$work/payload/file.lst"
"$pack" --base "$build/bench-install.exe" --payload "$work/payload" --out "$work/checked.exe" >/dev/null
"$pack" --base "$build/bench-install.exe" --payload "$work/payload" --out "$work/unchecked.exe" --unchecked >/dev/null
chmod 644 "$work"/*.exe

# One prefix for all runs, with its wineserver kept running, so that every run pays the same.
mkdir -p "$work/wine"
[ "$(id -u)" -eq 0 ] && chown "$SETUP_WINE_USER" "$work/wine"
setup_as_wine_user bash -c 'source "$1" && wine_copy_prefix "$2"' _ "$here/../tests/wine/prefix.sh" "$work/wine"
export WINEPREFIX=$work/wine/prefix HOME=$work/wine/home
setup_as_wine_user wineserver -p >/dev/null 2>&1 </dev/null || true

declare -A times
load=$(cut -d' ' -f1-3 /proc/loadavg)
loads=()
# Round 0 warms the page cache and Wine up and is not counted. The first of the two installs turns
# each round, and each install writes into a folder of its own, removed (and the removal synced)
# before the next one starts, so that neither side meets the other's writes or removals.
for round in 0 1 2 3 4 5; do
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  order="checked unchecked"
  [ $((round % 2)) = 0 ] && order="unchecked checked"
  for kind in $order; do
    folder="bench-$round-$kind"
    sync
    t=$(bash "$here/../tests/wine/run.sh" "$work/$kind.exe" "C:\\$folder" | tr -d '\r' | tail -n 1)
    cmp -s "$work/payload/Large.bin" "$WINEPREFIX/drive_c/$folder/Large.bin" || { echo "payload-wine.sh: the $kind install did not arrive intact" >&2; exit 2; }
    rm -rf "${WINEPREFIX:?}/drive_c/$folder"; sync
    [ "$round" = 0 ] || times[$kind]+="$t "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | sed -n 3p; }
checked=$(echo "${times[checked]}" | median)
unchecked=$(echo "${times[unchecked]}" | median)
ratio=$(echo "$checked / $unchecked" | bc -l)
rounds=$(paste -d' ' <(echo "${times[checked]}" | tr ' ' '\n' | grep .) <(echo "${times[unchecked]}" | tr ' ' '\n' | grep .) |
  while read -r a b; do echo "$a / $b" | bc -l; done)
printf 'InstallFiles of one 256 MiB item under Wine (%s), five rounds, the first install turning:\n' "$(basename "$build")"
printf '  checked    %6.3f s   (%s)\n' "$checked" "${times[checked]% }"
printf '  unchecked  %6.3f s   (%s)\n' "$unchecked" "${times[unchecked]% }"
printf '  ratio %.2f (target at most 1.1); median of the rounds'"'"' own ratios %.2f (%s)\n' "$ratio" \
  "$(echo "$rounds" | median)" "$(printf '%.2f ' $rounds)"
printf '  load average before: %s; at each round: %s; after: %s\n' "$load" "${loads[*]}" "$(cut -d' ' -f1-3 /proc/loadavg)"
[ "$(echo "$ratio <= 1.1" | bc -l)" = 1 ]
