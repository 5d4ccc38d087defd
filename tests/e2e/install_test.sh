#!/usr/bin/env bash
# The whole install on a virtual display, driven by key presses only: Next, "Accept" and Next in the
# agreement, Yes in the shortcut dialog, OK. Afterwards the payload is in the target folder with its
# language modules switched, the value is in the hive, both shortcuts read back with lnkinfo, and the
# installed application would load its Russian module. Then a run that declines the agreement and
# leaves by Esc writes nothing at all.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=${1:?build folder}
sources=$(cd "$(dirname "$0")/../.." && pwd)
program="$build/_setup"
runtime="$build/tests/app-runtime"
for file in "$program" "$runtime"; do [ -x "$file" ] || e2e_fail "$file is missing"; done
folder='c:\Program Files\Ravok\TORVANE'
payload="$sources/resources/payload"

e2e_start_display

# --- Install, accepting everything.
e2e_fresh_root
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
e2e_accept "$window"
shortcuts=$E2E_SHORTCUTS
e2e_expect_gone "$E2E_AGREEMENT"
e2e_key "$shortcuts" Return
for i in $(seq 50); do xwininfo -id "$shortcuts" >/dev/null 2>&1 || break; sleep 0.1; done
e2e_expect_gone "$shortcuts"
e2e_key "$window" Return
e2e_wait_exit 10
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after OK"
e2e_expect_gone "$window"

target="$SETUP_ROOT/drive_c/Program Files/Ravok/TORVANE"
[ -d "$target" ] || e2e_fail "no target folder"
count=0
while IFS= read -r entry; do
  entry=${entry%$'\r'}
  [ "$entry" = file.lst ] && continue
  case $entry in
    vizarU.ru) installed=vizarU.dll ;;
    ZentaX.RU) installed=ZentaX.dll ;;
    *) installed=$entry ;;
  esac
  cmp -s "$payload/$entry" "$target/$installed" || e2e_fail "$installed differs from the payload's $entry"
  count=$((count + 1))
done < <(sed '$d' "$payload/file.lst")
[ "$(find "$target" -type f | wc -l)" = "$count" ] || e2e_fail "the folder holds other files: $(ls "$target")"
[ -z "$(find "$target" -iname '*.ru' -o -iname file.lst)" ] || e2e_fail "a .ru file or file.lst is left"

value=$(python3 "$sources/tests/registry_reader.py" "$SETUP_ROOT/hkcu.reg" 'SOFTWARE\Borland\Locales' "$folder\\vizarU.exe")
[ "$value" = "1 444c4c00" ] || e2e_fail "the language value reads \"$value\""

for link in "$SETUP_ROOT"/drive_c/users/*/Desktop/VizarU.lnk "$SETUP_ROOT"/drive_c/users/*/"Start Menu"/Programs/Ravok/VizarU.lnk; do
  [ -f "$link" ] || e2e_fail "no shortcut $link"
  info=$(lnkinfo "$link") || e2e_fail "lnkinfo cannot read $link"
  path=$(sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p' <<<"$info")
  directory=$(sed -n 's/^[[:space:]]*Working directory[[:space:]]*: //p' <<<"$info")
  [ "$path" = "$folder\\VizarU.exe" ] || e2e_fail "$link starts \"$path\""
  [ "$directory" = "$folder" ] || e2e_fail "$link has the working directory \"$directory\""
done

module=$("$runtime" "$SETUP_ROOT/hkcu.reg" "$folder") || e2e_fail "the installed application finds no language module: $module"
[ "$(basename "$module")" = vizarU.dll ] || e2e_fail "the application would load $module"
cmp -s "$module" "$payload/vizarU.ru" || e2e_fail "the module loaded is not the Russian one"
echo "ok: installed $count files, the value, two shortcuts; the application loads $(basename "$module")"

# --- Decline, then leave: nothing is written.
e2e_fresh_root
e2e_start_program "$program"
window=$(e2e_wait_window "_setup")
before=$(cd "$SETUP_ROOT" && find . -printf '%p %s %T@\n' | sort && cat hkcu.reg)
e2e_key "$window" Return
agreement=$(e2e_wait_window "Licence agreement")
# Esc belongs to the text while it has the focus; Tab moves to Cancel first.
e2e_key "$agreement" Tab Escape
for i in $(seq 50); do xwininfo -id "$agreement" >/dev/null 2>&1 || break; sleep 0.1; done
e2e_expect_gone "$agreement"
e2e_key "$window" Escape
e2e_wait_exit 10
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS after declining"
after=$(cd "$SETUP_ROOT" && find . -printf '%p %s %T@\n' | sort && cat hkcu.reg)
[ "$before" = "$after" ] || e2e_fail "declining changed the environment: $(diff <(echo "$before") <(echo "$after"))"
e2e_installed_nothing
echo "ok: declined and left by Esc, nothing written"
