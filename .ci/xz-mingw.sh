#!/usr/bin/env bash
# Builds liblzma statically for a mingw-w64 target from Debian's xz-utils source, decoder only, and
# prints the prefix it was installed into. The result is kept in a cache folder, so a second build
# of the same source for the same target costs nothing.
#
#   bash .ci/xz-mingw.sh i686|x86_64
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/debian-source.sh"
setup_mingw_begin xz-utils lzma2-x86-decoder lib/liblzma.a include/lzma.h "$@"

# The installer only decodes raw LZMA2 streams that the packer wrote, some behind the x86 branch
# filter (machine code): no encoders, no other filters, no container formats, no threads, none of the command-line programs, built for size.
# Each function gets its own section, for the linker to drop; on i686 no unwind tables, since no
# exception passes through C code.
cflags="-Os -ffunction-sections -fdata-sections"
[ "$arch" = i686 ] && cflags="$cflags -fno-asynchronous-unwind-tables -fno-unwind-tables"
mkdir -p "$work/build"
(cd "$work/build" && "$src/configure" --host="$triple" --prefix="$prefix.tmp" CFLAGS="$cflags" \
  --disable-shared --enable-static --disable-threads --disable-nls --disable-rpath \
  --disable-encoders --enable-decoders=lzma1,lzma2,x86 --disable-match-finders --enable-checks=crc32 \
  --disable-lzip-decoder --disable-microlzma --enable-small \
  --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
  --disable-scripts --disable-doc >"$work/configure.log" 2>&1) || {
    tail -n 40 "$work/configure.log" >&2; exit 1; }
make -C "$work/build/src/liblzma" -j"$(nproc)" >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2; exit 1; }
setup_mingw_install "$work/build/src/liblzma/.libs/liblzma.a" "$src/src/liblzma/api/lzma.h" "$src/src/liblzma/api/lzma"
