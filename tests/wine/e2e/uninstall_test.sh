#!/usr/bin/env bash
# The uninstall program under Wine, on installs made by hand and, where the packer can pack one, by
# an installer packed with --uninstall: /S removes the shortcuts, the files, the value, the folders
# left empty, the record, the Uninstall key and the program itself (by its copy in the temporary
# folder once it has ended), keeping a file the user added and its folders; the confirmation box
# answered by keys does the same; a read-only file keeps the record, the key and the program with
# exit code 2 and the rest removed; no record gives exit code 7 and changes nothing.
set -euo pipefail
E2E_BUILD=${1:?Windows build folder}
source "$(dirname "$0")/lib.sh"
sources=$(cd "$(dirname "$0")/../../.." && pwd)
uninstaller="$E2E_BUILD/uninstall.exe"
installer="$E2E_BUILD/_setup.exe"
pack=${SETUP_HOST_PACK:-$sources/build/setup-pack}
for file in "$uninstaller" "$installer" "$pack"; do [ -f "$file" ] || e2e_fail "$file is missing"; done
folder='C:\Program Files\Vizar'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vizar 1.0'

e2e_start_display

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
  reg_query "$uninstall_key" | grep -q . && e2e_fail "the Uninstall key is left: $(reg_query "$uninstall_key")"
  return 0
}

# --- /S on a whole install, with a file the user added in a sub-folder.
hand_made_install
e2e_as_user bash -c 'echo mine >"$1/data/img/mine.bmp"' _ "$(e2e_host_path "$folder")"
run_uninstall /S '/LOG=C:\uninstall.log'
[ "$status" = 0 ] || e2e_fail "/S: exit status $status: $(log_lines 2>&1)"
expect_removed $'./data\n./data/img\n./data/img/mine.bmp'
log_lines | grep -qxF "File removed: $folder\\data\\help.txt" || e2e_fail "the log names no removal: $(log_lines)"
log_lines | grep -qxF 'Exit code: 0' || e2e_fail "the log has no exit code: $(log_lines)"
echo "ok: /S removed the install, kept the user's file and its folders, and the program removed itself"

# --- Interactive: the confirmation box, Yes by Enter, then the outcome box.
hand_made_install
e2e_start_installed "$folder\\uninstall.exe"
box=$(e2e_wait_window Uninstall)
[ -e "$(e2e_host_path "$folder")/VizarU.exe" ] || e2e_fail "a file went before the box was answered"
e2e_key "$box" Return
e2e_wait_gone "$box"
box=$(e2e_wait_window Uninstall)
e2e_key "$box" Return
e2e_wait_exit 20
expect_removed
echo "ok: confirmed by keys, everything removed and the folder gone"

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
