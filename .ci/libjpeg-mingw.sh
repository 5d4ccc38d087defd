#!/usr/bin/env bash
# Builds libjpeg statically for a mingw-w64 target from Debian's libjpeg-turbo source and prints
# the prefix it was installed into. The result is kept in a cache folder, so a second build of
# the same source for the same target costs nothing.
#
#   bash .ci/libjpeg-mingw.sh i686|x86_64
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/debian-source.sh"
setup_mingw_begin libjpeg-turbo side-picture lib/libjpeg.a include/jpeglib.h "$@"

# The decoder keeps what decoding the installer's picture takes (baseline in one scan, Huffman
# coding, the accurate integer IDCT, fancy upsampling, full size, no colour quantisation): the
# options it never asks for are left out of a copy of the source, so that their code is not linked.
cp -r "$src" "$work/src"
for feature in IDCT_SCALING UPSAMPLE_MERGING QUANT_1PASS QUANT_2PASS DCT_IFAST DCT_FLOAT D_PROGRESSIVE \
               D_MULTISCAN_FILES BLOCK_SMOOTHING SAVE_MARKERS; do
  grep -q "^#define ${feature}_SUPPORTED" "$work/src/jmorecfg.h" || {
    echo "libjpeg-mingw.sh: jmorecfg.h has no ${feature}_SUPPORTED to leave out" >&2; exit 1; }
  sed -i -e "s/^#define ${feature}_SUPPORTED/#undef ${feature}_SUPPORTED/" "$work/src/jmorecfg.h"
done

# Only the static library is wanted; the SIMD code would need nasm and buys nothing for one picture.
# The installer decodes one picture of its own, so the library is built for size: no arithmetic
# coding (the picture has Huffman tables), no reading of JPEGMEM from the environment (which
# brings in the C runtime's whole sscanf), and on i686 no unwind tables, since no exception passes
# through it (its errors leave by longjmp, which on x86_64 unwinds by those tables: they stay there).
# Each function gets its own section, for the linker to drop.
cflags="-DNO_GETENV -ffunction-sections"
[ "$arch" = i686 ] && cflags="$cflags -fno-asynchronous-unwind-tables -fno-unwind-tables"
cmake -S "$work/src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix.tmp" \
  -DCMAKE_C_FLAGS="$cflags" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  -DWITH_JPEG8=OFF -DWITH_ARITH_ENC=OFF -DWITH_ARITH_DEC=OFF >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j"$(nproc)" --target jpeg-static >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2; exit 1; }
setup_mingw_install "$work/build/libjpeg.a" "$work/src/jpeglib.h" "$work/src/jmorecfg.h" "$work/src/jerror.h" "$work/build/jconfig.h"
