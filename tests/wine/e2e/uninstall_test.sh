#!/usr/bin/env bash
# The uninstall program under Wine, on installs by the installer packed with --uninstall
# (_setup-uninst.exe) and on installs made by hand: the Uninstall key's values after an install; /S
# and the confirmation box answered by keys remove the shortcuts, the files, the value, the folders
# left empty, the record, the Uninstall key and the program itself (by its copy in the temporary
# folder once it has ended, whose own file then goes too), the folders the install made above the
# target folder and the Start menu group, keeping a file the user added and its folders; after a failed install
# the same, keeping the file the install could not replace; No removes nothing; a read-only file keeps the record, the key and the program with
# exit code 2 and the rest removed; no record gives exit code 7 and changes nothing.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
uninstaller="$E2E_BUILD/uninstall.exe"
installer="$E2E_BUILD/_setup-uninst.exe"
for file in "$uninstaller" "$installer"; do [ -f "$file" ] || e2e_fail "$file is missing"; done
folder='C:\Program Files\Vizar'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vizar 1.0'

e2e_start_display

# Wine's reg prints the error of a missing key on standard output: only "REG_" lines are values.
reg_query() { e2e_wine reg query "$@" 2>/dev/null | tr -d '\r' || true; }

# The install as an install with an uninstaller leaves it: files in a folder and a sub-folder, the
# program and its record, both shortcuts, the language value and the Uninstall key.
hand_made_install() {
  local target desktop programs
  e2e_fresh_prefix
  target=$(e2e_host_path "$folder")
  desktop="C:${E2E_DESKTOP#"$E2E_DRIVE_C"}"
  programs="C:${E2E_PROGRAMS#"$E2E_DRIVE_C"}"
  printf '%s\r\n' '_setup uninstall record 1' $'key\tVizar 1.0' $'folder\t'"$folder" \
    $'file\t'"$folder\\VizarU.exe" $'file\t'"$folder\\data\\help.txt" $'file\t'"$folder\\data\\img\\logo.bmp" \
    $'file\t'"$folder\\VizarU.DLL" $'value\tSOFTWARE\\Borland\\Locales\t'"$folder\\vizarU.exe" \
    $'shortcut\t'"${desktop//\//\\}\\Vizar.lnk" $'shortcut\t'"${programs//\//\\}\\Vizar.lnk" >"$E2E_TMP/record"
  chmod 644 "$E2E_TMP/record"
  e2e_as_user bash -c '
    mkdir -p "$1/data/img" "$2" "$3" &&
    echo app >"$1/VizarU.exe" && echo module >"$1/VizarU.DLL" && echo help >"$1/data/help.txt" &&
    echo logo >"$1/data/img/logo.bmp" && echo link >"$2/Vizar.lnk" && echo link >"$3/Vizar.lnk" &&
    cp "$4" "$1/uninstall.exe" && cp "$5" "$1/uninstall.dat"' _ \
    "$target" "$E2E_DESKTOP" "$E2E_PROGRAMS" "$uninstaller" "$E2E_TMP/record" || e2e_fail "cannot make the install"
  e2e_wine reg add 'HKCU\SOFTWARE\Borland\Locales' /v "$folder\\vizarU.exe" /d DLL /f >/dev/null 2>&1
  e2e_wine reg add 'HKCU\SOFTWARE\Borland\Locales' /v 'C:\Other\other.exe' /d DLL /f >/dev/null 2>&1
  e2e_wine reg add "$uninstall_key" /v DisplayName /d 'Vizar 1.0' /f >/dev/null 2>&1
  e2e_wine reg add "$uninstall_key" /v UninstallString /d "\"$folder\\uninstall.exe\"" /f >/dev/null 2>&1
  reg_query "$uninstall_key" | grep -q DisplayName || e2e_fail "the hand-made Uninstall key is missing"
}

# Runs the installed program by its Windows path with the arguments; sets status.
run_uninstall() {
  status=0
  e2e_as_user timeout 120 "$(e2e_loader "$uninstaller")" "$folder\\uninstall.exe" "$@" </dev/null \
    >/dev/null 2>"$E2E_STDERR" || status=$?
  [ "$status" != 124 ] || e2e_fail "$*: still running after 120 s"
}

log_lines() { tr -d '\r' <"$E2E_DRIVE_C/uninstall.log"; }

# The program's file goes once its copy in the temporary folder has seen the program end.
wait_program_gone() {
  local target i
  target=$(e2e_host_path "$folder")
  for i in $(seq 200); do
    [ -e "$target/uninstall.exe" ] || return 0
    sleep 0.1
  done
  e2e_fail "uninstall.exe is still there 20 s after the uninstall ended"
}

# Everything the install made is gone, but for the host paths below the folder named (a file the
# user added, with its folders), and the other program's value.
expect_removed() {
  local target left expected
  target=$(e2e_host_path "$folder")
  wait_program_gone
  left=$( [ -e "$target" ] && (cd "$target" && find . -mindepth 1 | sort) || echo "<no folder>")
  expected=${1:-<no folder>}
  [ "$left" = "$expected" ] || e2e_fail "left in the folder: $left (expected $expected)"
  find "$E2E_DESKTOP" "$E2E_PROGRAMS" -iname 'Vizar.lnk' | grep -q . && e2e_fail "a shortcut is left"
  e2e_locales | grep -qiF "$folder\\vizarU.exe" && e2e_fail "the language value is left"
  e2e_locales | grep -qiF 'C:\Other\other.exe' || e2e_fail "the other program's value went too"
  reg_query "$uninstall_key" | grep -q REG_ && e2e_fail "the Uninstall key is left: $(reg_query "$uninstall_key")"
  return 0
}

# --- Installs by the packed installer, uninstalled with /S and by keys.
installed_folder='c:\Program Files\Ravok\TORVANE'
installed_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VizarU'

install() {
  local copy
  e2e_fresh_prefix
  copy=$(e2e_place "$installer" _setup.exe)
  status=0
  e2e_as_user timeout 120 "$(e2e_loader "$installer")" "$copy" /S "$@" </dev/null >/dev/null 2>"$E2E_STDERR" || status=$?
  [ -f "$(e2e_host_path "$installed_folder")/uninstall.dat" ] || e2e_fail "the install wrote no record"
}

# The uninstall program's copies in the temporary folder.
temporary_copies() { find "$E2E_DRIVE_C/users" -iname '_setup-uninstall-*.exe' 2>/dev/null; }

# Everything of the packed install is gone but for what is named (paths below the target folder).
# Without anything left there, the folders the install made above it and the Start menu group go
# too. The program's copy in the temporary folder goes once it has ended, for any user.
expect_uninstalled() {
  local target left i
  target=$(e2e_host_path "$installed_folder")
  for i in $(seq 200); do [ -e "$target/uninstall.exe" ] || break; sleep 0.1; done
  left=$( [ -e "$target" ] && (cd "$target" && find . -mindepth 1 | sort) || echo "<no folder>")
  [ "$left" = "${1:-<no folder>}" ] || e2e_fail "left in the target folder: $left"
  if [ "$left" = "<no folder>" ]; then
    [ ! -e "$(dirname "$target")" ] || e2e_fail "the folder the install made above the target folder is left"
    [ -d "$(dirname "$(dirname "$target")")" ] || e2e_fail "Program Files went too"
    [ ! -e "$E2E_PROGRAMS/Ravok" ] || e2e_fail "the Start menu group is left"
    [ -d "$E2E_PROGRAMS" ] || e2e_fail "the Start menu's folder went too"
  else
    [ -d "$target" ] || e2e_fail "the target folder went although it holds a file"
  fi
  find "$E2E_DESKTOP" "$E2E_PROGRAMS" -iname '*.lnk' | grep -q . && e2e_fail "a shortcut is left"
  e2e_locales | grep -qi vizaru && e2e_fail "the language value is left"
  reg_query "$installed_key" | grep -q REG_ && e2e_fail "the Uninstall key is left"
  for i in $(seq 200); do [ -z "$(temporary_copies)" ] && break; sleep 0.1; done
  [ -z "$(temporary_copies)" ] || e2e_fail "the program's temporary copy is left: $(temporary_copies)"
  return 0
}

install '/LOG=C:\install.log'
[ "$status" = 0 ] || e2e_fail "the install: exit status $status"
values=$(reg_query "$installed_key")
for line in "DisplayName    REG_SZ    VizarU" "UninstallString    REG_SZ    \"$installed_folder\\uninstall.exe\"" \
  "QuietUninstallString    REG_SZ    \"$installed_folder\\uninstall.exe\" /S" "InstallLocation    REG_SZ    $installed_folder" \
  "NoModify    REG_DWORD    0x1" "NoRepair    REG_DWORD    0x1"; do
  grep -qiF "$line" <<<"$values" || e2e_fail "the Uninstall key has no \"$line\": $values"
done
grep -q 'EstimatedSize    REG_DWORD    0x' <<<"$values" || e2e_fail "no EstimatedSize: $values"
grep -q 'DisplayVersion    REG_SZ    .' <<<"$values" || e2e_fail "no DisplayVersion: $values"
e2e_as_user bash -c 'mkdir -p "$1/notes" && echo mine >"$1/notes/mine.txt"' _ "$(e2e_host_path "$installed_folder")"
status=0
e2e_as_user timeout 120 "$(e2e_loader "$uninstaller")" "$installed_folder\\uninstall.exe" /S </dev/null >/dev/null \
  2>"$E2E_STDERR" || status=$?
[ "$status" = 0 ] || e2e_fail "uninstall /S after the install: exit status $status"
expect_uninstalled $'./notes\n./notes/mine.txt'
[ -d "$E2E_PROGRAMS" ] && [ ! -e "$E2E_PROGRAMS/Ravok" ] || e2e_fail "the Start menu group is left"
echo "ok: the packed installer's Uninstall key, then /S removed everything but the user's file and its folders" \
  "(and the Start menu group, and the program's temporary copy)"

install
e2e_start_installed "$installed_folder\\uninstall.exe"
box=$(e2e_wait_window Uninstall)
[ -e "$(e2e_host_path "$installed_folder")/VizarU.exe" ] || e2e_fail "a file went before the box was answered"
e2e_key "$box" Return
e2e_wait_gone "$box"
box=$(e2e_wait_window Uninstall)
e2e_key "$box" Return
e2e_wait_exit 20
[ "$E2E_STATUS" = 0 ] || e2e_fail "the uninstall by keys: exit status $E2E_STATUS"
expect_uninstalled
echo "ok: uninstalled by keys (Yes, then OK): everything gone, the program, its temporary copy and the folders the" \
  "install made too"

# A failed install (a read-only leftover language module, which the install cannot replace) is
# removed too, but for that file, which it did not write.
e2e_fresh_prefix
target=$(e2e_host_path "$installed_folder")
e2e_as_user bash -c 'mkdir -p "$1" && echo old >"$1/VizarU.dll" && chmod 0444 "$1/VizarU.dll"' _ "$target"
copy=$(e2e_place "$installer" _setup.exe)
status=0
e2e_as_user timeout 120 "$(e2e_loader "$installer")" "$copy" /S </dev/null >/dev/null 2>"$E2E_STDERR" || status=$?
[ "$status" = 3 ] || e2e_fail "the failed install: exit status $status, not 3"
reg_query "$installed_key" | grep -q DisplayName || e2e_fail "a failed install registered no Uninstall key"
status=0
e2e_as_user timeout 120 "$(e2e_loader "$uninstaller")" "$installed_folder\\uninstall.exe" /S </dev/null >/dev/null \
  2>"$E2E_STDERR" || status=$?
[ "$status" = 0 ] || e2e_fail "uninstall after the failed install: exit status $status"
expect_uninstalled ./VizarU.dll
echo "ok: a failed install is uninstalled, the file it did not write kept"

# --- No in the box: nothing changes.
hand_made_install
before=$(cd "$E2E_DRIVE_C" && find . -path ./windows -prune -o -print | sort)
e2e_start_installed "$folder\\uninstall.exe"
box=$(e2e_wait_window Uninstall)
e2e_key "$box" n
e2e_wait_exit 20
[ "$(cd "$E2E_DRIVE_C" && find . -path ./windows -prune -o -print | sort)" = "$before" ] || e2e_fail "No changed the files"
reg_query "$uninstall_key" | grep -q DisplayName || e2e_fail "No removed the Uninstall key"
echo "ok: No removes nothing"

# --- A read-only file: exit code 2, the rest removed, record, key and program kept; once it is
# writable again a second run finishes.
hand_made_install
e2e_as_user chmod 0444 "$(e2e_host_path "$folder")/data/help.txt"
run_uninstall /S '/LOG=C:\uninstall.log'
[ "$status" = 2 ] || e2e_fail "a read-only file: exit status $status, not 2: $(log_lines 2>&1)"
left=$(cd "$(e2e_host_path "$folder")" && find . -mindepth 1 | sort)
[ "$left" = $'./data\n./data/help.txt\n./uninstall.dat\n./uninstall.exe' ] || e2e_fail "left after the failure: $left"
reg_query "$uninstall_key" | grep -q DisplayName || e2e_fail "the Uninstall key went although a file is left"
e2e_locales | grep -qiF "$folder\\vizarU.exe" && e2e_fail "the language value is left"
log_lines | grep -q "^File not removed: .*help.txt" || e2e_fail "the log names no failure: $(log_lines)"
e2e_as_user chmod 0644 "$(e2e_host_path "$folder")/data/help.txt"
run_uninstall /S
[ "$status" = 0 ] || e2e_fail "the second run: exit status $status"
expect_removed
echo "ok: a read-only file: exit status 2 with the record and key kept, then removed by a second run"

# --- Uninstalling again: the record is gone (a copy of the program in the old place finds none).
e2e_as_user bash -c 'mkdir -p "$1" && cp "$2" "$1/uninstall.exe"' _ "$(e2e_host_path "$folder")" "$uninstaller"
run_uninstall /S '/LOG=C:\uninstall.log'
[ "$status" = 7 ] || e2e_fail "no record: exit status $status, not 7"
log_lines | grep -q "nothing to uninstall" || e2e_fail "the log does not say why: $(log_lines)"
[ -e "$(e2e_host_path "$folder")/uninstall.exe" ] || e2e_fail "the program went although there was nothing to do"
echo "ok: uninstalling again: exit status 7, nothing touched"
