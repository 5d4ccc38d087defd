#!/usr/bin/env bash
# Runs wine-readback.exe in a prefix of its own and reads back what it wrote with programs that
# are not ours: the value with Wine's reg, the shortcuts with lnkinfo.
#
#   readback_test.sh PROGRAM.exe
set -euo pipefail
: "${SETUP_WINE_TEMPLATE:?source .ci/wine-env.sh first}"
user=${SETUP_WINE_USER:-$(id -un)}
if [ "$(id -u)" -eq 0 ] && [ "$user" != root ]; then
  exec runuser -u "$user" -- env "PATH=$PATH" bash "$0" "$@"
fi
program=${1:?usage: readback_test.sh PROGRAM.exe}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/setup-readback.XXXXXX)
cleanup() { WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
source "$here/prefix.sh"
wine_copy_prefix "$work"
export WINEPREFIX=$work/prefix HOME=$work/home
bash "$here/run.sh" "$program" || { echo "FAIL: $program exited with $?"; exit 1; }

fail=0
check() {  # check WHAT EXPECTED ACTUAL
  if [[ "$3" == *"$2"* ]]; then echo "ok: $1"; else echo "FAIL: $1: expected \"$2\" in: $3"; fail=1; fi
}

value=$(/usr/lib/wine/wine64 reg query 'HKCU\Software\_setup readback' /v 'C:\Ravok\VizarU.exe' 2>/dev/null | tr -d '\r')
check "reg query finds the value" 'C:\Ravok\VizarU.exe    REG_SZ    RU' "$value"

users=$WINEPREFIX/drive_c/users/$user
for link in "$users/Desktop/VizarU.lnk" "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Ravok/VizarU.lnk"; do
  if [ ! -f "$link" ]; then echo "FAIL: no shortcut $link"; fail=1; continue; fi
  info=$(lnkinfo "$link" 2>&1) || { echo "FAIL: lnkinfo cannot read $link"; fail=1; continue; }
  check "${link##*/users/$user/}: target" 'C:\Ravok\VizarU.exe' "$(grep -i 'Local path' <<<"$info" || true)"
  check "${link##*/users/$user/}: arguments" '/ru' "$(grep -i 'Command line arguments' <<<"$info" || true)"
  check "${link##*/users/$user/}: working directory" 'C:\Ravok' "$(grep -i 'Working directory' <<<"$info" || true)"
done
exit $fail
