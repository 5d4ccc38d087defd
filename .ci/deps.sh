#!/usr/bin/env bash
# The package step of every script: installs, when missing, the Debian 12 packages that a kind of
# work needs, in one apt-get run (as root, or through sudo). Run it, or source it and call
# setup_deps; with no group it installs them all.
#
#   bash .ci/deps.sh [host] [sanitize] [windows] [wine]
#     host      the normal build, its tests and the end-to-end scripts under Xvfb
#     sanitize  the AddressSanitizer build and the libFuzzer targets (clang)
#     windows   the cross build of the Windows installer (and the host build whose packer it uses)
#     wine      running the Windows programs under Wine, 32-bit ones too where the kernel runs them
#
# After setup_deps with "wine", SETUP_I386 tells whether i686 programs can run under Wine here:
# "yes", "kernel" (the kernel refuses i386 executables) or "loader" (Wine's 32-bit loader is
# missing and could not be installed); setup_i386_reason prints the reason in words.

setup_deps_group() {
  case $1 in
    host) echo g++ make cmake libgtest-dev libfltk1.3-dev libxft-dev libxcursor-dev libxinerama-dev \
               libxfixes-dev libxrender-dev libfontconfig-dev libjpeg62-turbo-dev libxxhash-dev liblzma-dev \
               fonts-wine fonts-liberation2 xvfb xauth xdotool x11-utils imagemagick liblnk-utils python3 \
               time g++-mingw-w64-i686 g++-mingw-w64-x86-64 python3-pefile osslsigncode openssl ;;
    sanitize) echo clang libclang-rt-14-dev ;;
    # dpkg-dev fetches the source of the decoder libraries built for the cross compilers.
    windows) echo "$(setup_deps_group host)" googletest dpkg-dev ;;
    # bc does the arithmetic of the Wine benchmarks.
    # osslsigncode and openssl sign an installer with a test certificate before it runs under Wine.
    wine) echo wine wine64 xvfb xauth xdotool x11-utils imagemagick liblnk-utils python3 bc osslsigncode openssl ;;
    *) echo "deps.sh: unknown group $1 (host, sanitize, windows, wine)" >&2; return 2 ;;
  esac
}

# Whether the kernel runs a static i386 executable: tried with a tiny one rather than guessed.
# Prints "yes", "kernel" when it refuses one, or "unknown" when no folder here lets it be tried.
setup_kernel_runs_i386() {
  local dir probe
  for dir in "${TMPDIR:-/tmp}" /var/tmp /dev/shm "$HOME"; do
    [ -d "$dir" ] && [ -w "$dir" ] || continue
    probe=$(mktemp "$dir/i386probe.XXXXXX") || continue
    # A folder mounted noexec refuses every program, which says nothing about the kernel.
    cp /bin/true "$probe" && chmod +x "$probe"
    if ! "$probe" 2>/dev/null; then rm -f "$probe"; continue; fi
    # ELF header, one loadable segment, then exit(0) by int 0x80; written without Python, which
    # a fresh machine lacks before this step.
    printf '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$probe"
    printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00' >>"$probe"
    printf '\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00' >>"$probe"
    printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00' >>"$probe"
    printf '\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' >>"$probe"
    printf '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >>"$probe"
    if "$probe" 2>/dev/null; then echo yes; else echo kernel; fi
    rm -f "$probe"
    return 0
  done
  echo unknown
}

setup_i386_reason() {
  case ${SETUP_I386:-} in
    yes) echo "this machine runs 32-bit programs under Wine" ;;
    kernel) echo "this machine cannot run 32-bit programs: the kernel refuses i386 executables (it was built without 32-bit emulation, or it is switched off)" ;;
    loader) echo "this machine cannot run 32-bit programs under Wine: the kernel runs i386 executables, but Wine's 32-bit loader /usr/lib/wine/wine (package wine32:i386) is missing and could not be installed" ;;
    *) echo "this machine cannot run 32-bit programs: no folder here lets a program be tried (all are mounted noexec)" ;;
  esac
}

setup_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}

# dpkg's unsafe-io skips the flush of every file it unpacks (tens of thousands on a fresh machine);
# a package cut short by a crash is installed again by the next run.
setup_apt_install() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "$@" >/dev/null
}

setup_deps() {
  local groups=("$@") group p sudo="" wine=0 kernel update=0 added=0
  local wanted=() missing=()
  [ ${#groups[@]} -gt 0 ] || groups=(host sanitize windows wine)
  for group in "${groups[@]}"; do
    for p in $(setup_deps_group "$group"); do wanted+=("$p"); done
    [ "$group" = wine ] && wine=1
  done
  for p in "${wanted[@]}"; do
    setup_installed "$p" || case " ${missing[*]} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  done
  [ "$(id -u)" -ne 0 ] && sudo=sudo

  # Debian's 32-bit Wine is the i386 package wine32, which needs the architecture added first.
  if [ $wine = 1 ]; then
    kernel=$(setup_kernel_runs_i386)
    if [ "$kernel" = yes ] && ! setup_installed wine32:i386; then
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386 && update=1 && added=1
      fi
      missing+=(wine32:i386)
    fi
  fi

  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # The lists once per shell: a script that calls this twice updates them once.
    if [ $update = 1 ] || [ -z "${setup_deps_updated:-}" ]; then
      $sudo apt-get update -qq || true
      setup_deps_updated=1
    fi
    if ! setup_apt_install "${missing[@]}"; then
      # Without 32-bit Wine the rest still serves: the i686 build is then built and not run.
      case " ${missing[*]} " in
        *" wine32:i386 "*)
          local rest=()
          # An architecture whose packages cannot be had would fail every later apt-get update.
          if [ $added = 1 ]; then $sudo dpkg --remove-architecture i386 && $sudo apt-get update -qq || true; fi
          for p in "${missing[@]}"; do [ "$p" = wine32:i386 ] || rest+=("$p"); done
          if [ ${#rest[@]} -gt 0 ]; then
            setup_apt_install "${rest[@]}" || return 1
          fi ;;
        *) return 1 ;;
      esac
    fi
  fi

  if [ $wine = 1 ]; then
    if [ "$kernel" != yes ]; then SETUP_I386=$kernel
    elif [ -x /usr/lib/wine/wine ]; then SETUP_I386=yes
    else SETUP_I386=loader
    fi
    export SETUP_I386
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  setup_deps "$@"
fi
