#!/usr/bin/env bash
# Sourced by the Windows build and test scripts. Installs Wine when it is missing, picks the
# ordinary user that Wine runs as (as root Wine lets a create-always replace a read-only file, so
# the read-only faults would not be real), boots one template prefix for that user, and exports
# what tests/wine/run.sh needs:
#   SETUP_WINE_USER      the user the programs run as
#   SETUP_WINE_TEMPLATE  the booted template prefix, copied for every run
#   SETUP_WINE_ARCHES    "x86_64", or "x86_64 i686" where the machine can run 32-bit programs
set -euo pipefail

_setup_ci=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
_setup_sudo=""; [ "$(id -u)" -ne 0 ] && _setup_sudo=sudo

_setup_need=()
# xdotool and x11-utils (xwininfo, xdpyinfo) drive and read the windows of the end-to-end tests;
# lnkinfo reads the shortcuts they make.
for p in wine wine64 xvfb xauth xdotool x11-utils liblnk-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || _setup_need+=("$p")
done
if [ ${#_setup_need[@]} -gt 0 ]; then
  $_setup_sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $_setup_sudo apt-get install -y -qq --no-install-recommends "${_setup_need[@]}" >/dev/null
fi

if [ "$(id -u)" -eq 0 ]; then
  SETUP_WINE_USER=${SETUP_WINE_USER:-setuptest}
  id "$SETUP_WINE_USER" >/dev/null 2>&1 || useradd -m -s /bin/bash "$SETUP_WINE_USER"
else
  SETUP_WINE_USER=$(id -un)
fi
export SETUP_WINE_USER

# Runs a command as the Wine user, keeping the environment.
setup_as_wine_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$SETUP_WINE_USER" -- env "PATH=$PATH" "$@"
  else
    "$@"
  fi
}

# 32-bit programs run only where the kernel runs i386 ELF files and Wine's 32-bit loader exists:
# try a tiny i386 program rather than guess.
setup_machine_runs_i386() {
  local probe
  probe=$(mktemp /tmp/i386probe.XXXXXX)
  python3 - "$probe" <<'PY'
import struct, sys
code = bytes([0xb8, 1, 0, 0, 0, 0x31, 0xdb, 0xcd, 0x80])  # exit(0) by int 0x80
base, eh, ph = 0x08048000, 52, 32
size = eh + ph + len(code)
header = b'\x7fELF' + bytes([1, 1, 1, 0]) + b'\0' * 8
header += struct.pack('<HHIIIIIHHHHHH', 2, 3, 1, base + eh + ph, eh, 0, 0, eh, ph, 1, 0, 0, 0)
segment = struct.pack('<IIIIIIII', 1, 0, base, base, size, size, 5, 0x1000)
open(sys.argv[1], 'wb').write(header + segment + code)
PY
  chmod +x "$probe"
  local ok=1
  "$probe" 2>/dev/null && ok=0
  rm -f "$probe"
  return $ok
}

SETUP_WINE_ARCHES=x86_64
if setup_machine_runs_i386 && [ -x /usr/lib/wine/wine ]; then
  SETUP_WINE_ARCHES="x86_64 i686"
fi
export SETUP_WINE_ARCHES

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# One booted prefix per user; every run copies it instead of booting again.
SETUP_WINE_TEMPLATE=${SETUP_WINE_TEMPLATE:-/var/tmp/_setup-wine-$SETUP_WINE_USER}
export SETUP_WINE_TEMPLATE
if [ ! -f "$SETUP_WINE_TEMPLATE/prefix/system.reg" ] || [ ! -f "$SETUP_WINE_TEMPLATE/.booted" ]; then
  rm -rf "$SETUP_WINE_TEMPLATE"
  mkdir -p "$SETUP_WINE_TEMPLATE/home"
  [ "$(id -u)" -eq 0 ] && chown -R "$SETUP_WINE_USER" "$SETUP_WINE_TEMPLATE"
  setup_as_wine_user env HOME="$SETUP_WINE_TEMPLATE/home" WINEPREFIX="$SETUP_WINE_TEMPLATE/prefix" \
    bash -c '
      set -e
      /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null
      # Without a window manager Wine waits about a second at every window hide.
      /usr/lib/wine/wine64 reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
      wineserver -w
    '
  [ -f "$SETUP_WINE_TEMPLATE/prefix/system.reg" ] || { echo "wine-env.sh: wineboot made no prefix" >&2; return 1 2>/dev/null || exit 1; }
  touch "$SETUP_WINE_TEMPLATE/.booted"
fi
# The layouts' "Courier New" is drawn with the font of its metrics that Debian has, as a Windows
# machine would draw its own; added to a template booted before this step too.
if [ ! -f "$SETUP_WINE_TEMPLATE/.fonts" ]; then
  setup_as_wine_user env HOME="$SETUP_WINE_TEMPLATE/home" WINEPREFIX="$SETUP_WINE_TEMPLATE/prefix" \
    bash -c '
      set -e
      /usr/lib/wine/wine64 reg add "HKCU\\Software\\Wine\\Fonts\\Replacements" /v "Courier New" /d "Liberation Mono" /f >/dev/null 2>&1
      wineserver -w
    '
  touch "$SETUP_WINE_TEMPLATE/.fonts"
fi
