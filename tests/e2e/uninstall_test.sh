#!/usr/bin/env bash
# The installer packed with --uninstall (build/_setup-uninst) and the uninstall program it leaves in
# the target folder, on a virtual display. Each way in meets each way out: installed with /S and
# removed through the confirmation box and the closing one by keys, installed by keys and removed
# with /S. In the first the user adds a file of their own to the folder: afterwards that file and the
# folder holding it are all that is left: no payload file, language module, shortcut, language value,
# Uninstall key, record or program. In the second nothing is left, not even the folders the install
# made. The program is run from its place as the install wrote it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
sources=$(cd "$(dirname "$0")/../.." && pwd)
program="$build/_setup-uninst"
[ -x "$program" ] || e2e_fail "$program is missing (it is packed once build/setup-uninstall exists)"
folder='c:\Program Files\Ravok\TORVANE'
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\VizarU'

e2e_start_display

# The program and the record in the folder, the key with the program's command lines.
check_installed() {
  local target=$1
  [ -f "$target/uninstall.exe" ] || e2e_fail "no uninstall.exe in the target folder"
  [ "$(head -n 1 "$target/uninstall.dat")" = $'_setup uninstall record 1\r' ] || e2e_fail "no uninstall record"
  [ "$(grep -c $'^shortcut\t' "$target/uninstall.dat")" = 2 ] || e2e_fail "the record names other than two shortcuts"
  local quiet expected
  quiet=$(python3 "$sources/tests/registry_reader.py" "$SETUP_ROOT/hkcu.reg" "$key" QuietUninstallString) ||
    e2e_fail "no Uninstall key"
  expected=$(printf '"%s\\uninstall.exe" /S\0' "$folder" | od -An -tx1 -v | tr -d ' \n')
  [ "$quiet" = "1 $expected" ] || e2e_fail "QuietUninstallString reads \"$quiet\""
}

# What is left: the user's file and its folder when there is one, nothing of the install; without it
# not even the folders the install made (the target folder's chain, the Start menu group).
check_removed() {
  local target=$1 how=$2 mine=$3 left
  if [ "$mine" = yes ]; then
    left=$(cd "$target" && find . -mindepth 1 | sort | tr '\n' ' ')
    [ "$left" = "./mine.txt " ] || e2e_fail "$how: the folder still holds: $left"
    [ "$(cat "$target/mine.txt")" = "the user's own" ] || e2e_fail "$how: the user's file changed"
  else
    [ ! -e "$SETUP_ROOT/drive_c/Program Files" ] || e2e_fail "$how: left: $(find "$SETUP_ROOT/drive_c/Program Files")"
    local group
    group=$(find "$SETUP_ROOT/drive_c/users" -path '*/Start Menu/Programs/*')
    [ -z "$group" ] || e2e_fail "$how: left in the Start menu: $group"
    [ -d "$SETUP_ROOT/drive_c/users" ] || e2e_fail "$how: the profile went too"
  fi
  [ -z "$(find "$SETUP_ROOT" -iname '*.lnk')" ] || e2e_fail "$how: a shortcut is left: $(find "$SETUP_ROOT" -iname '*.lnk')"
  if python3 "$sources/tests/registry_reader.py" "$SETUP_ROOT/hkcu.reg" "$key" --count >/dev/null 2>&1; then
    e2e_fail "$how: the Uninstall key is left"
  fi
  local value
  value=$(python3 "$sources/tests/registry_reader.py" "$SETUP_ROOT/hkcu.reg" 'SOFTWARE\Borland\Locales' "$folder\\vizarU.exe" || true)
  [ "$value" = missing ] || [ -z "$value" ] || e2e_fail "$how: the language value is left: $value"
  echo "ok: $how: $([ "$mine" = yes ] && echo "only the user's file and its folder are left" || echo "nothing is left")"
}

# The installed program, run from its place as written (a program file in the emulated folder can
# be run).
uninstaller() {
  [ -x "$1/uninstall.exe" ] || e2e_fail "uninstall.exe in the emulated folder cannot be run"
  echo "$1/uninstall.exe"
}

for way in silent-then-box keys-then-silent; do
  e2e_fresh_root
  target="$SETUP_ROOT/drive_c/Program Files/Ravok/TORVANE"
  if [ "$way" = silent-then-box ]; then
    status=0
    timeout 60 "$program" /S </dev/null 2>"$E2E_STDERR" || status=$?
    [ "$status" = 0 ] || e2e_fail "/S install: exit status $status"
  else
    e2e_start_program "$program" _setup-uninst
    window=$(e2e_wait_window "_setup-uninst")
    e2e_accept "$window"
    shortcuts=$E2E_SHORTCUTS
    e2e_key "$shortcuts" Return
    for i in $(seq 50); do xwininfo -id "$shortcuts" >/dev/null 2>&1 || break; sleep 0.1; done
    e2e_key "$window" Return
    e2e_wait_exit 10
    [ "$E2E_STATUS" = 0 ] || e2e_fail "install by keys: exit status $E2E_STATUS"
  fi
  check_installed "$target"
  echo "ok: $way: installed with the program, the record and the key"
  mine=no
  if [ "$way" = silent-then-box ]; then
    echo "the user's own" >"$target/mine.txt"
    mine=yes
  fi

  if [ "$way" = silent-then-box ]; then
    # Started as the key's UninstallString starts it: from its own place in the folder.
    exe=$(uninstaller "$target")
    : >"$E2E_STDERR"
    "$exe" 2>"$E2E_STDERR" &
    E2E_PID=$!
    box=$(e2e_wait_window "Uninstall")
    # The box asks first and removes nothing until Yes, its default button.
    [ -f "$target/uninstall.dat" ] || e2e_fail "something was removed before the answer"
    e2e_key "$box" Return
    for i in $(seq 50); do xwininfo -id "$box" >/dev/null 2>&1 || break; sleep 0.1; done
    e2e_expect_gone "$box"
    # Then it says that everything went, once it has.
    done_box=$(e2e_wait_window "Uninstall")
    [ ! -e "$target/uninstall.dat" ] || e2e_fail "the record is still there when the outcome is shown"
    e2e_key "$done_box" Return
    e2e_wait_exit 30
    [ "$E2E_STATUS" = 0 ] || e2e_fail "uninstall by the box: exit status $E2E_STATUS"
  else
    status=0
    timeout 60 "$(uninstaller "$target")" /S </dev/null 2>"$E2E_STDERR" || status=$?
    [ "$status" = 0 ] || e2e_fail "/S uninstall: exit status $status"
  fi
  check_removed "$target" "$way" "$mine"
done
