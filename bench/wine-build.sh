#!/usr/bin/env bash
# Sourced by the Wine benchmarks after .ci/wine-env.sh: the cross build they measure.
#
#   wine_bench_build [BUILD-WIN] FILE...   prints the absolute path of BUILD-WIN, which must hold
#                                          every FILE. Without BUILD-WIN: build-win32 (the shipped
#                                          i686 program) where 32-bit programs run under Wine here,
#                                          else build-win64 with the reason on standard error;
#                                          .ci/build-windows makes it when a FILE is missing.
wine_bench_build() {
  local build=$1 sources file
  shift
  sources=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ -z "$build" ]; then
    if [ "$SETUP_I386" = yes ]; then
      build=$sources/build-win32
    else
      build=$sources/build-win64
      echo "The x86_64 build is measured, not the shipped i686 one: $(setup_i386_reason)." >&2
    fi
    for file in "$@"; do
      [ -f "$build/$file" ] || { bash "$sources/.ci/build-windows" >&2 || return 1; break; }
    done
  fi
  for file in "$@"; do
    [ -f "$build/$file" ] || { echo "$build/$file is missing: build first (bash .ci/build-windows)" >&2; return 1; }
  done
  (cd "$build" && pwd)
}
