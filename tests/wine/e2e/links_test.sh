#!/usr/bin/env bash
# Links under Wine, made on the host as a hostile user of the same machine would: a link planted in
# the target folder at each name the install writes, deletes or renames, and at a sub-folder; then
# rounds of a race, in which a helper puts links to an outside folder in the way of the payload's
# sub-folders while a 600-file install runs. Each time the install may fail, but nothing outside the
# target folder is written, moved or removed, the planted links stay as they were, and the install
# never says that it succeeded when an entry was refused.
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

# The install's log, C:\install.log, without its CRs.
log_lines() { tr -d '\r' <"$E2E_DRIVE_C/install.log" 2>/dev/null || true; }

# What the Wine processes of the prefix are doing: each thread's state and where it waits.
show_wine_processes() {
  local pid
  for pid in $(pgrep -u "$E2E_USER" || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    ps -L -o pid=,tid=,stat=,wchan:32=,time=,args= -p "$pid" 2>/dev/null | cut -c1-160
  done
}

# Runs COMMAND... every tenth of a second until it succeeds. After 120 s, far above the second an
# install takes here, the test fails with the log and the state of the prefix's Wine processes.
wait_for() {
  local what=$1 deadline=$((SECONDS + 120))
  shift
  until "$@"; do
    if [ $SECONDS -ge $deadline ]; then
      echo "--- $what: the log, $(log_lines | grep -c '^Written: ') entries written:" >&2
      log_lines | grep -v '^Written: ' >&2
      echo "--- the prefix's Wine processes:" >&2
      show_wine_processes >&2
      e2e_fail "$what: the install did not end within 120 s"
    fi
    sleep 0.1
  done
}
outcome_logged() { log_lines | grep -q '^Outcome: \|^Agreement: declined' || ! kill -0 "$E2E_PID" 2>/dev/null; }
program_ended() { ! kill -0 "$E2E_PID" 2>/dev/null; }

# Runs the installer with a log: Next, accept, then either the shortcut dialog of a successful
# install (answered No, then OK) or the window of a failed one (left by Esc), as the log's outcome
# says; the outcome is logged just before the dialog opens. Sets INSTALLED to 1 or 0.
run_install() {
  local exe=$1 window shortcuts
  e2e_start_program "$exe" _setup.exe '/LOG=C:\install.log'
  window=$(e2e_wait_window "_setup")
  e2e_key "$window" Return
  E2E_AGREEMENT=$(e2e_wait_window "Licence agreement")
  e2e_key "$E2E_AGREEMENT" Tab Tab Left Return
  e2e_wait_gone "$E2E_AGREEMENT"
  wait_for "$exe" outcome_logged
  kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the installer ended during the install"
  log_lines | grep -qx 'Agreement: accepted' || e2e_fail "the agreement was not accepted by the keys: $(log_lines | grep '^Agreement')"
  INSTALLED=0
  if log_lines | grep -qx 'Outcome: VIZARU installed successfully.'; then
    INSTALLED=1
    shortcuts=$(e2e_wait_window "Shorcut")
    e2e_key "$shortcuts" Escape
    e2e_wait_gone "$shortcuts"
    e2e_key "$window" Return
  else
    e2e_key "$window" Escape
  fi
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

# --- 2. The race: links put in the way of the payload's sub-folders while the copy runs, by two
# helpers of tests/wine/e2e/swap_links.py, one at a time: one exchanges each folder made with a link
# in one step and back (an install that checks a folder, then opens it again by its path, writes
# outside), the other plants and removes links at the names not made yet (an install that trusts a
# folder it was told it just made writes outside). Each round runs the unattended install of 600
# files and 2 modules with a log; it may stop at an entry, but nothing outside is written, and an
# install that says it succeeded has every file in the target.
race="$E2E_TMP/race"
python3 - "$race" <<'PY'
import os, sys
out = sys.argv[1]
os.makedirs(out)
# The modules first, so that their renames succeed and a stopped copy has an exit code of its own.
names = ["vizarU.ru", "ZentaX.RU"]
for name in names:
    with open(os.path.join(out, name), "w") as file:
        file.write(name)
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

e2e_fresh_prefix
target="$E2E_DRIVE_C/Program Files/Ravok/TORVANE"
installed=0 stopped=0
for round in $(seq 12); do
  mode=$([ $((round % 2)) = 1 ] && echo exchange || echo plant)
  what="round $round ($mode)"
  e2e_as_user rm -rf "$target" "$E2E_DRIVE_C/install.log"
  e2e_as_user mkdir -p "$target"
  outside=$(make_outside)
  stop="$E2E_TMP/stop.$round"
  e2e_as_user python3 "$WINE_E2E_DIR/swap_links.py" "$mode" "$target" "$outside" "$stop" >"$E2E_TMP/helper.out" 2>&1 &
  helper=$!
  e2e_start_program "$E2E_TMP/race.exe" _setup.exe /S /NOSHORTCUTS '/LOG=C:\install.log'
  wait_for "$what" program_ended
  status=0
  wait "$E2E_PID" || status=$?
  E2E_PID=""
  touch "$stop"
  wait "$helper" || e2e_fail "$what: the helper failed: $(cat "$E2E_TMP/helper.out")"
  expect_outside_untouched "$outside" "$what"
  log=$(log_lines)
  case $status in
    0)
      installed=$((installed + 1))
      for folder in "$race"/D*; do
        diff -rq "$folder" "$target/${folder##*/}" >&2 || e2e_fail "$what: the install said it succeeded, yet ${folder##*/} differs"
      done
      ;;
    2)
      stopped=$((stopped + 1))
      grep -q '^Not written: D[0-9][0-9]\\f[0-9][0-9]\.txt (' <<<"$log" || e2e_fail "$what: exit code 2 and no entry refused in the log"
      ;;
    *) e2e_fail "$what: exit code $status; the log ends: $(tail -n 3 <<<"$log")" ;;
  esac
  echo "ok: $what: $([ "$status" = 0 ] && echo installed || grep '^Not written' <<<"$log"), nothing outside written; $(cat "$E2E_TMP/helper.out")"
done
echo "ok: 12 rounds of links in the way, $installed installed, $stopped stopped at an entry, nothing outside written"
