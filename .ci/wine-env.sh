#!/usr/bin/env bash
# Sourced by the Windows test scripts and the Wine benchmarks. Installs Wine when it is missing
# (32-bit Wine too where the kernel runs i386 executables), picks the ordinary user that Wine runs
# as (as root Wine lets a create-always replace a read-only file, so the read-only faults would not
# be real), boots one template prefix for that user, and exports what tests/wine/run.sh needs:
#   SETUP_WINE_USER      the user the programs run as
#   SETUP_WINE_TEMPLATE  the booted template prefix, copied for every run
#   SETUP_WINE_ARCHES    "x86_64", or "x86_64 i686" where the machine can run 32-bit programs
#   SETUP_I386           why it cannot, else "yes" (see .ci/deps.sh; setup_i386_reason in words)
set -euo pipefail

_setup_ci=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Wine, 32-bit Wine where the kernel runs i386 executables, and what drives and reads the windows
# of the end-to-end tests (xdotool, xwininfo, lnkinfo for the shortcuts they make).
source "$_setup_ci/deps.sh"
setup_deps wine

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

# i686 programs run where the kernel runs i386 executables and Wine's 32-bit loader is installed.
SETUP_WINE_ARCHES=x86_64
[ "$SETUP_I386" = yes ] && SETUP_WINE_ARCHES="x86_64 i686"
export SETUP_WINE_ARCHES

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# One booted prefix per user; every run copies it instead of booting again.
SETUP_WINE_TEMPLATE=${SETUP_WINE_TEMPLATE:-/var/tmp/_setup-wine-$SETUP_WINE_USER}
export SETUP_WINE_TEMPLATE
# A prefix booted before 32-bit Wine was installed has no 32-bit system folder: it is booted again.
if [ ! -f "$SETUP_WINE_TEMPLATE/prefix/system.reg" ] || [ ! -f "$SETUP_WINE_TEMPLATE/.booted" ] ||
   { [ "$SETUP_I386" = yes ] && [ ! -f "$SETUP_WINE_TEMPLATE/prefix/drive_c/windows/syswow64/kernel32.dll" ]; }; then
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
