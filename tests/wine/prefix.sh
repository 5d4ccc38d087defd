# Sourced by the scripts that run Windows programs under Wine: a fresh prefix for one run, and the
# loader that runs a program.
#
#   wine_copy_prefix DIR   makes DIR/prefix, a copy of the template prefix $SETUP_WINE_TEMPLATE
#                          (see .ci/wine-env.sh), and DIR/home, an empty home for the run.
#                          Call it as the user Wine runs as: Wine refuses a prefix that another
#                          user owns.
#   wine_loader_of EXE     prints the Wine loader for EXE: the 32-bit one for an i686 program
#                          (machine 0x14c), else the 64-bit one; fails when EXE is no PE file.
wine_loader_of() {
  local machine
  machine=$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(4096)
print(hex(struct.unpack_from("<H", d, struct.unpack_from("<I", d, 0x3C)[0] + 4)[0]))' "${1:?usage: wine_loader_of EXE}" 2>/dev/null) || return 1
  if [ "$machine" = 0x14c ]; then echo /usr/lib/wine/wine; else echo /usr/lib/wine/wine64; fi
}

wine_copy_prefix() {
  local dir=${1:?usage: wine_copy_prefix DIR} f folder
  : "${SETUP_WINE_TEMPLATE:?source .ci/wine-env.sh first}"
  # The prefix is some 700 MB of files Wine never changes: they are linked, not copied; only the
  # registry files, which wineserver rewrites, are copied.
  if cp -al "$SETUP_WINE_TEMPLATE/prefix" "$dir/prefix" 2>/dev/null; then
    for f in "$SETUP_WINE_TEMPLATE"/prefix/*.reg; do cp --remove-destination "$f" "$dir/prefix/${f##*/}"; done
  else
    rm -rf "$dir/prefix"
    cp -a "$SETUP_WINE_TEMPLATE/prefix" "$dir/prefix" || return 1
  fi
  mkdir -p "$dir/home"
  # wineboot made the user's Desktop, Documents and the like links to the home of the template's
  # boot, which every copy would share: a shortcut one run leaves on the Desktop would be found by
  # the next. Each run gets real folders of its own instead, inside its drive_c.
  for folder in "$dir"/prefix/drive_c/users/*/*; do
    if [ -L "$folder" ]; then
      rm "$folder" && mkdir "$folder" || return 1
    fi
  done
}
