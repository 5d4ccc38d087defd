#!/usr/bin/env bash
# The unattended install of the real program on a virtual display: /S alone and with a folder of
# spaces installs the whole payload, the value and both shortcuts and ends with 0; /NOSHORTCUTS
# makes none; an unknown argument is ignored and named in the log; a read-only leftover, a folder
# below a file and a hive that cannot be written each give their exit code and log line. No window
# is mapped by any /S run (every map on the screen is recorded).
# Then /? shows the usage on standard output and in a box, which is the one window mapped.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
sources=$(cd "$(dirname "$0")/../.." && pwd)
program="$build/_setup"
[ -x "$program" ] || e2e_fail "$program is missing"
payload="$sources/resources/payload"
default='c:\Program Files\Ravok\TORVANE'

e2e_start_display
e2e_watch_maps
maps=$E2E_MAPS

# Runs the program with the arguments given, with no standard input; sets status.
run() {
  status=0
  timeout 60 "$program" "$@" </dev/null >"$E2E_TMP/out" 2>"$E2E_STDERR" || status=$?
  [ "$status" != 124 ] || e2e_fail "$*: still running after 60 s"
}

# The host path of a Windows path of the environment.
host_of() {
  local path=${1//\\//}
  case $path in
    [cC]:/*) echo "$SETUP_ROOT/drive_c/${path:3}" ;;
    *) e2e_fail "no host path for $1" ;;
  esac
}

# The whole payload in the folder, its language modules renamed; the value in the hive; the
# shortcuts there or not; and each "Written:" line of the log against the file's size on disk.
check_install() {
  local folder=$1 shortcuts=$2 log=$3 target entry installed count=0
  target=$(host_of "$folder")
  while IFS= read -r entry; do
    entry=${entry%$'\r'}
    if [ "$entry" = file.lst ]; then
      # Written like any entry, then deleted again.
      [ ! -e "$target/file.lst" ] || e2e_fail "file.lst is left"
      grep -qxF "Written: file.lst ($(stat -c %s "$payload/file.lst") bytes)"$'\r' "$log" || e2e_fail "no line for file.lst in the log"
      count=$((count + 1))
      continue
    fi
    case $entry in
      vizarU.ru) installed=vizarU.dll ;;
      ZentaX.RU) installed=ZentaX.dll ;;
      *) installed=$entry ;;
    esac
    cmp -s "$payload/$entry" "$target/$installed" || e2e_fail "$installed differs from the payload's $entry"
    grep -qxF "Written: $entry ($(stat -c %s "$target/$installed") bytes)"$'\r' "$log" || e2e_fail "no line for $entry of its size in the log"
    count=$((count + 1))
  done < <(sed '$d' "$payload/file.lst")
  [ "$(grep -c '^Written: ' "$log")" = "$count" ] || e2e_fail "the log names another number of files than $count"
  value=$(python3 "$sources/tests/registry_reader.py" "$SETUP_ROOT/hkcu.reg" 'SOFTWARE\Borland\Locales' "$folder\\vizarU.exe")
  [ "$value" = "1 444c4c00" ] || e2e_fail "the language value reads \"$value\""
  local links
  links=$(find "$SETUP_ROOT" -iname '*.lnk' | wc -l)
  if [ "$shortcuts" = yes ]; then
    [ "$links" = 2 ] || e2e_fail "$links shortcut files, not 2"
    for link in "$SETUP_ROOT"/drive_c/users/*/Desktop/VizarU.lnk "$SETUP_ROOT"/drive_c/users/*/"Start Menu"/Programs/Ravok/VizarU.lnk; do
      path=$(lnkinfo "$link" | sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p')
      [ "$path" = "$folder\\VizarU.exe" ] || e2e_fail "$link starts \"$path\""
    done
    [ "$(grep -c '^Shortcut .*: saved' "$log")" = 2 ] || e2e_fail "the log does not name both shortcuts"
  else
    [ "$links" = 0 ] || e2e_fail "$links shortcut files with /NOSHORTCUTS"
  fi
  echo "ok: $count files, the value$([ "$shortcuts" = yes ] && echo ', both shortcuts') in $folder"
}

# --- Successful installs: the default folder, a folder of spaces, no shortcuts with an unknown argument.
cases=(
  "yes|$default|/S"
  "yes|C:\\Some Folder With Spaces|/S /D=C:\\Some Folder With Spaces"
  "no|$default|/s --unknown /NOSHORTCUTS"
)
for c in "${cases[@]}"; do
  IFS='|' read -r shortcuts folder arguments <<<"$c"
  e2e_fresh_root
  log="$E2E_TMP/install.log"
  # shellcheck disable=SC2086 # the switches are split as a shell splits a typed line
  run /LOG="$log" $arguments
  [ "$status" = 0 ] || e2e_fail "$arguments: exit status $status; log: $(cat "$log")"
  [ ! -s "$E2E_TMP/out" ] || e2e_fail "$arguments: wrote to standard output"
  grep -qxF "Target folder: $folder"$'\r' "$log" || e2e_fail "$arguments: the log names no target folder $folder"
  grep -qxF $'Exit code: 0\r' "$log" || e2e_fail "$arguments: the log has no exit code"
  check_install "$folder" "$shortcuts" "$log"
  if [[ $arguments == *--unknown* ]]; then
    grep -qxF $'Ignored argument: --unknown\r' "$log" || e2e_fail "the unknown argument is not in the log"
  fi
done

# --- Failures made for real: each gives its exit code and its log line.
# Each case: name|code|a line the log holds|the arguments after /S /LOG=
failures=(
  "read-only leftover|3|Rename $default\\vizarU.ru to $default\\vizarU.dll: failed (already exists)|"
  "folder below a file|5|Message box \"Error\": Unable to create folder: C:\\file\\sub.  / Chose another one.|/D=C:\\file\\sub"
  "hive that is a folder|4|Registry value HKEY_CURRENT_USER\\SOFTWARE\\Borland\\Locales \"$default\\vizarU.exe\" = \"DLL\": failed|"
)
for c in "${failures[@]}"; do
  IFS='|' read -r name code line arguments <<<"$c"
  e2e_fresh_root
  case $name in
    read-only*)
      target=$(host_of "$default")
      mkdir -p "$target"
      echo old >"$target/VizarU.dll"
      chmod 0444 "$target/VizarU.dll"
      ;;
    folder*) mkdir -p "$SETUP_ROOT/drive_c" && echo x >"$SETUP_ROOT/drive_c/file" ;;
    hive*) mkdir -p "$SETUP_ROOT/hkcu.reg" ;;
  esac
  log="$E2E_TMP/failed.log"
  # shellcheck disable=SC2086
  run /S "/LOG=$log" $arguments
  [ "$status" = "$code" ] || e2e_fail "$name: exit status $status, not $code; log: $(cat "$log")"
  grep -qxF "$line"$'\r' "$log" || e2e_fail "$name: no line \"$line\" in the log: $(cat "$log")"
  grep -qxF "Exit code: $code"$'\r' "$log" || e2e_fail "$name: the log has no exit code $code"
  [ -z "$(find "$SETUP_ROOT" -iname '*.lnk')" ] || e2e_fail "$name: a failed install made shortcuts"
  chmod -R u+w "$SETUP_ROOT"
  echo "ok: $name: exit status $code, \"$line\" in the log"
done

if grep -q 'MapNotify' "$maps"; then e2e_fail "a window was mapped during an unattended install: $(grep -A3 MapNotify "$maps" | head -8)"; fi
echo "ok: no window mapped by any /S run"

# --- /? : the usage on standard output and in a box; exit status 0.
e2e_fresh_root
dir=$(mktemp -d "$E2E_TMP/bin.XXXXXX")
cp "$program" "$dir/_setup"
"$dir/_setup" '/?' >"$E2E_TMP/usage" 2>"$E2E_STDERR" &
E2E_PID=$!
box=$(e2e_wait_window "_setup")
grep -q '^Usage: _setup .*/S.*/D=folder' "$E2E_TMP/usage" || e2e_fail "no usage on standard output: $(cat "$E2E_TMP/usage")"
grep -q 'Exit codes: 0 installed' "$E2E_TMP/usage" || e2e_fail "the usage names no exit codes"
e2e_key "$box" Return
e2e_wait_exit 10
[ "$E2E_STATUS" = 0 ] || e2e_fail "/? ended with $E2E_STATUS"
e2e_installed_nothing
# The watcher saw the box: it would have seen a window of the runs before.
grep -q 'MapNotify' "$maps" || e2e_fail "the watcher saw no window mapped, not even the usage box"
echo "ok: /? shows the usage in a box and on standard output, exit status 0"
