# Sourced by the scripts that build a library for mingw from Debian's source (.ci/libjpeg-mingw.sh,
# .ci/xz-mingw.sh), after $SUDO is set.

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
