#!/usr/bin/env bash
# Builds libjpeg statically for a mingw-w64 target from Debian's libjpeg-turbo source and prints
# the prefix it was installed into. The result is kept in a cache folder, so a second build of
# the same source for the same target costs nothing.
#
#   bash .ci/libjpeg-mingw.sh i686|x86_64
set -euo pipefail
arch=${1:?usage: libjpeg-mingw.sh i686|x86_64}
case "$arch" in i686|x86_64) ;; *) echo "libjpeg-mingw.sh: unknown target $arch" >&2; exit 2 ;; esac
triple=$arch-w64-mingw32
here=$(cd "$(dirname "$0")" && pwd)
cache=${SETUP_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/_setup-deps}
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo

source "$here/deps.sh"
setup_deps windows >&2

# The source comes from Debian's archive, which needs a deb-src entry; the one added mirrors the
# binary entries already configured, so the source matches the packaged library.
if ! apt-cache showsrc libjpeg-turbo >/dev/null 2>&1 || [ -z "$(apt-cache showsrc libjpeg-turbo 2>/dev/null)" ]; then
  list=/etc/apt/sources.list.d/setup-deb-src.sources
  if [ ! -f "$list" ]; then
    {
      for f in /etc/apt/sources.list.d/debian.sources; do
        [ -f "$f" ] && sed -e 's/^Types:.*/Types: deb-src/' "$f"
      done
      if [ ! -f /etc/apt/sources.list.d/debian.sources ] && [ -f /etc/apt/sources.list ]; then
        grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /'
      fi
    } > /tmp/setup-deb-src.$$
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      $SUDO cp /tmp/setup-deb-src.$$ "$list"
    else
      $SUDO cp /tmp/setup-deb-src.$$ /etc/apt/sources.list.d/setup-deb-src.list
    fi
    rm -f /tmp/setup-deb-src.$$
  fi
  $SUDO apt-get update -qq >&2
fi

version=$(apt-cache showsrc libjpeg-turbo | sed -n 's/^Version: //p' | sort -V | tail -n 1)
# The epoch's ":" would end up in make's targets: folders are named without it.
plain=${version#*:}
prefix=$cache/libjpeg-turbo-$plain-$triple
if [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpeglib.h" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$cache/src-libjpeg-turbo-$plain
if [ ! -d "$src" ]; then
  (cd "$work" && apt-get source -qq "libjpeg-turbo=$version" >/dev/null 2>&1) || {
    echo "libjpeg-mingw.sh: apt-get source libjpeg-turbo failed" >&2; exit 1; }
  dir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
  rm -rf "$src.tmp" && mv "$dir" "$src.tmp" && mv "$src.tmp" "$src"
fi

# Only the static library is wanted; the SIMD code would need nasm and buys nothing for one picture.
cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix.tmp" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  -DWITH_JPEG8=OFF -DWITH_ARITH_ENC=ON -DWITH_ARITH_DEC=ON >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j"$(nproc)" --target jpeg-static >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2; exit 1; }
rm -rf "$prefix.tmp"
mkdir -p "$prefix.tmp/lib" "$prefix.tmp/include"
cp "$work/build/libjpeg.a" "$prefix.tmp/lib/libjpeg.a"
cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$work/build/jconfig.h" "$prefix.tmp/include/"
rm -rf "$prefix" && mv "$prefix.tmp" "$prefix"
echo "$prefix"
