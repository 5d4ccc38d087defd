#!/usr/bin/env bash
# Links under Wine, made on the host as a hostile user of the same machine would: a link planted in
# the target folder at each name the install writes, deletes or renames, and at a sub-folder; then a
# helper that swaps the payload's sub-folders for links to an outside folder, in a loop, while a
# 600-file install runs. Each time the install may fail, but nothing outside the target folder is
# written, moved or removed, the planted links stay as they were, and the install never says that
# it succeeded when an entry was refused.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
sources=$(cd "$(dirname "$0")/../../.." && pwd)
program="$E2E_BUILD/_setup.exe"
pack=${SETUP_HOST_PACK:-$sources/build/setup-pack}
for file in "$program" "$pack"; do [ -f "$file" ] || e2e_fail "$file is missing"; done

# A folder outside the prefix that the Wine user may write, holding one file that must stay as it is.
make_outside() {
  local dir
  dir=$(mktemp -d "$E2E_TMP/outside.XXXXXX")
  printf 'outside' >"$dir/secret.txt"
  chmod 777 "$dir"
  chmod 666 "$dir/secret.txt"
  echo "$dir"
}
expect_outside_untouched() {
  local dir=$1 what=$2
  [ "$(cat "$dir/secret.txt" 2>/dev/null)" = outside ] || e2e_fail "$what: the outside file was written, moved or removed"
  [ "$(find "$dir" -mindepth 1 | wc -l)" = 1 ] || e2e_fail "$what: something was made outside: $(find "$dir" -mindepth 1)"
}

# Runs the installer: Next, accept, then either the shortcut dialog of a successful install
# (answered No, then OK) or the window of a failed one (left by Esc). Sets INSTALLED to 1 or 0.
# The language value is written last, whatever became of the copy, just before the shortcut
# dialog of a successful install opens.
run_install() {
  local exe=$1 window i shortcuts
  e2e_start_program "$exe" "_setup.exe"
  window=$(e2e_wait_window "_setup")
  e2e_key "$window" Return
  E2E_AGREEMENT=$(e2e_wait_window "Licence agreement")
  e2e_key "$E2E_AGREEMENT" Tab Tab Left Return
  e2e_wait_gone "$E2E_AGREEMENT"
  for i in $(seq 120); do
    e2e_locales | grep -qi 'vizaru' && break
    kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the installer ended during the install"
    sleep 0.5
  done
  e2e_locales | grep -qi 'vizaru' || e2e_fail "the install did not end within a minute"
  INSTALLED=0
  for i in $(seq 100); do
    shortcuts=$(xdotool search --onlyvisible --name '^Shorcut$' 2>/dev/null | head -1 || true)
    if [ -n "$shortcuts" ]; then
      INSTALLED=1
      e2e_key "$shortcuts" Escape
      e2e_wait_gone "$shortcuts"
      e2e_key "$window" Return
      break
    fi
    sleep 0.1
  done
  [ "$INSTALLED" = 1 ] || e2e_key "$window" Escape
  e2e_wait_exit 30
  [ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
}

e2e_start_display

# --- 1. A link planted at each name the install writes, removes or renames, and at a sub-folder.
small="$E2E_TMP/small"
mkdir -p "$small/Docs"
printf 'program' >"$small/VizarU.exe"
printf 'ru' >"$small/vizarU.ru"
printf 'zx' >"$small/ZentaX.RU"
printf 'help' >"$small/Docs/Read me.txt"
printf 'VizarU.exe\r\nvizarU.ru\r\nZentaX.RU\r\nDocs\\Read me.txt\r\nfile.lst\r\n1.0\r\n' >"$small/file.lst"
"$pack" --base "$program" --payload "$small" --out "$E2E_TMP/small.exe" >/dev/null || e2e_fail "the packer refused the payload"

# Without links the payload installs, so that a refusal below is the link's doing.
e2e_fresh_prefix
run_install "$E2E_TMP/small.exe"
[ "$INSTALLED" = 1 ] || e2e_fail "the payload did not install without links"

# The copy stops at the first entry refused, while the leftovers are removed and the modules
# renamed whatever became of it: each run plants one link where the copy writes and one at a name
# that is removed or renamed into (a file's link leads to a file outside, the folder's to a folder).
for names in 'VizarU.exe VizarU.dll' 'vizarU.ru Mirax64.hlp' 'ZentaX.RU ZentaX.dll' 'Docs/Read+me.txt' Docs file.lst; do
  e2e_fresh_prefix
  target="$E2E_DRIVE_C/Program Files/Ravok/TORVANE"
  outside=$(make_outside)
  e2e_as_user mkdir -p "$target/Docs"
  for name in $names; do
    if [ "$name" = Docs ]; then
      e2e_as_user rmdir "$target/Docs"
      e2e_as_user ln -s "$outside" "$target/Docs"
    else
      e2e_as_user ln -s "$outside/secret.txt" "$target/${name//+/ }"
    fi
  done
  run_install "$E2E_TMP/small.exe"
  [ "$INSTALLED" = 0 ] || e2e_fail "$names: the install said it succeeded with a link in the way"
  expect_outside_untouched "$outside" "$names"
  for name in $names; do
    [ -L "$target/${name//+/ }" ] || e2e_fail "$name: the planted link was removed or moved"
  done
  echo "ok: links at $names: the install failed and nothing outside was touched"
done

# --- 2. The race: sub-folders swapped for links while the copy runs, in rounds bounded in time.
race="$E2E_TMP/race"
python3 - "$race" <<'PY'
import os, sys
out = sys.argv[1]
names = []
for d in range(30):
    os.makedirs(os.path.join(out, "D%02d" % d))
    for f in range(20):
        name = "D%02d\\f%02d.txt" % (d, f)
        with open(os.path.join(out, "D%02d" % d, "f%02d.txt" % f), "w") as file:
            file.write(name)
        names.append(name)
with open(os.path.join(out, "file.lst"), "wb") as f:
    f.write("".join(n + "\r\n" for n in names + ["file.lst", "1.0"]).encode("ascii"))
PY
"$pack" --base "$program" --payload "$race" --out "$E2E_TMP/race.exe" >/dev/null || e2e_fail "the packer refused the race payload"

refused=0
for round in 1 2 3 4; do
  e2e_fresh_prefix
  target="$E2E_DRIVE_C/Program Files/Ravok/TORVANE"
  outside=$(make_outside)
  e2e_as_user mkdir -p "$target"
  # Each folder the install made is moved aside, a link to the outside folder put in its place
  # and taken away again; a folder not made yet is planted as a link for a moment.
  e2e_as_user bash -c '
    cd "$1" || exit 1
    end=$((SECONDS + 40))
    while [ $SECONDS -lt $end ] && [ ! -e "$1/.stop" ]; do
      for d in D0 D1 D2; do
        for n in 0 1 2 3 4 5 6 7 8 9; do
          f=$d$n
          if [ -d "$f" ] && [ ! -L "$f" ]; then
            mv -T "$f" "$f.aside" 2>/dev/null && { ln -s "$2" "$f"; rm -f "$f"; mv -T "$f.aside" "$f" 2>/dev/null; }
          elif [ ! -e "$f" ]; then
            ln -s "$2" "$f" 2>/dev/null && rm -f "$f"
          fi
        done
      done
    done' swapper "$target" "$outside" &
  swapper=$!
  run_install "$E2E_TMP/race.exe"
  touch "$target/.stop"
  wait "$swapper" || true
  expect_outside_untouched "$outside" "round $round"
  [ "$INSTALLED" = 1 ] || refused=$((refused + 1))
  echo "ok: round $round: $([ "$INSTALLED" = 1 ] && echo installed || echo refused), nothing written outside"
done
echo "ok: 4 rounds of swapped folders, $refused refused, nothing outside written"
