#!/usr/bin/env bash
# Runs one Windows program under Wine in a fresh copy of the template prefix, as the ordinary user
# of .ci/wine-env.sh, and passes its exit status on. Used as the cross build's test emulator.
#
#   tests/wine/run.sh [--keep-prefix DIR] PROGRAM.exe [ARGS...]
# Environment: SETUP_WINE_TEMPLATE, SETUP_WINE_USER (from .ci/wine-env.sh). WINEPREFIX, when set
# and existing, is used as it is instead of a copy (a test that inspects the prefix afterwards).
set -uo pipefail
: "${SETUP_WINE_TEMPLATE:?source .ci/wine-env.sh first}"
user=${SETUP_WINE_USER:-$(id -un)}

if [ "$(id -u)" -eq 0 ] && [ "$user" != root ]; then
  exec runuser -u "$user" -- env "PATH=$PATH" "$0" "$@"
fi

program=${1:?usage: run.sh PROGRAM [ARGS...]}
shift
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}

source "$(dirname "$0")/prefix.sh"
# An i686 program needs Wine's 32-bit loader.
loader=$(wine_loader_of "$program") || loader=/usr/lib/wine/wine64
if [ "$loader" = /usr/lib/wine/wine ]; then
  [ -x "$loader" ] || { echo "run.sh: $program is an i686 program, and Wine's 32-bit loader $loader (package wine32:i386) is missing" >&2; exit 1; }
fi

own=""
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "${WINEPREFIX:-}" ]; then
  own=$(mktemp -d /tmp/setup-wine.XXXXXX)
  wine_copy_prefix "$own" || { rm -rf "$own"; echo "run.sh: cannot copy the template prefix" >&2; exit 1; }
  export WINEPREFIX=$own/prefix HOME=$own/home
fi
# A persistent wineserver keeps pipes open: its output goes away so that callers never wait on it.
wineserver -p0 >/dev/null 2>&1 </dev/null || true
"$loader" "$program" "$@"
status=$?
if [ -n "$own" ]; then
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$own"
fi
exit $status
