# Sourced by the scripts that build a static library for a mingw-w64 target from Debian's source
# (.ci/libjpeg-mingw.sh, .ci/xz-mingw.sh). Each is run as SCRIPT i686|x86_64, prints the prefix the
# library was installed into, and keeps it in a cache folder, so that a second build of the same
# source for the same target costs nothing:
#
#   setup_mingw_begin PACKAGE FLAVOUR LIBRARY HEADER "$@"   # ends the script when the cache has it
#   ... configure and build from "$src" in "$work" for "$triple" ...
#   setup_mingw_install BUILT_LIBRARY HEADER_OR_FOLDER...

# Reads the target from ARCH and sets arch, triple, SUDO, cache, version (the newest of PACKAGE's
# source), plain (the version without its epoch, whose ":" would end up in make's targets), prefix,
# work (a scratch folder in the cache, removed when the script ends) and src (PACKAGE's unpacked
# source, fetched once). FLAVOUR names the build's options in the prefix's name, so that a build
# made with other options is never taken for this one. When the prefix already holds LIBRARY and
# HEADER (paths below it), prints it and ends the script.
setup_mingw_begin() {
  local package=$1 flavour=$2 library=$3 header=$4 script
  script=$(basename "$0")
  arch=${5:-}
  case "$arch" in
    i686|x86_64) ;;
    "") echo "usage: $script i686|x86_64" >&2; exit 2 ;;
    *) echo "$script: unknown target $arch" >&2; exit 2 ;;
  esac
  triple=$arch-w64-mingw32
  cache=${SETUP_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/_setup-deps}
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo

  source "$(dirname "${BASH_SOURCE[0]}")/deps.sh"
  setup_deps windows >&2

  version=$(setup_source_version "$package")
  plain=${version#*:}
  prefix=$cache/$package-$plain-$triple-$flavour
  if [ -f "$prefix/$library" ] && [ -f "$prefix/$header" ]; then
    echo "$prefix"
    exit 0
  fi

  mkdir -p "$cache"
  work=$(mktemp -d "$cache/build.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  src=$cache/src-$package-$plain
  setup_fetch_source "$package" "$version" "$src" "$work"
}

# Installs the built library (as lib/ and its file name) and the headers or header folders (into
# include/) under the prefix in one step, so that a build stopped part-way leaves no prefix that
# looks complete, and prints the prefix.
setup_mingw_install() {
  local built=$1
  shift
  rm -rf "$prefix.tmp"
  mkdir -p "$prefix.tmp/lib" "$prefix.tmp/include"
  cp "$built" "$prefix.tmp/lib/"
  cp -r "$@" "$prefix.tmp/include/"
  rm -rf "$prefix" && mv "$prefix.tmp" "$prefix"
  echo "$prefix"
}

# Prints the newest version of PACKAGE's source that apt knows. The source comes from Debian's
# archive, which needs a deb-src entry; the one added mirrors the binary entries already configured,
# so the source matches the packaged library.
setup_source_version() {
  local package=$1 list
  if ! apt-cache showsrc "$package" >/dev/null 2>&1 || [ -z "$(apt-cache showsrc "$package" 2>/dev/null)" ]; then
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
  apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

# Unpacks PACKAGE's source of VERSION into the folder SOURCE once, by way of the scratch folder WORK,
# so that a second build for another target takes it from the cache.
setup_fetch_source() {
  local package=$1 version=$2 source=$3 work=$4 dir
  [ -d "$source" ] && return 0
  (cd "$work" && apt-get source -qq "$package=$version" >/dev/null 2>&1) || {
    echo "$(basename "$0"): apt-get source $package failed" >&2; return 1; }
  dir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
  rm -rf "$source.tmp" && mv "$dir" "$source.tmp" && mv "$source.tmp" "$source"
}
