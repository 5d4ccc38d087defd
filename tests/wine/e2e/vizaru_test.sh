#!/usr/bin/env bash
# The installed application starts in Russian, under Wine, driven by keys only: the packed
# _setup.exe installs its default payload (Next, accept, Next, Yes, OK); the desktop shortcut, read
# back with lnkinfo, names the installed VizarU.exe; started from there it comes up with the Russian
# texts of vizarU.dll, which the install renamed and registered for its path. A copy of the folder
# elsewhere has no value for its path and comes up in English, until a value is added for it; a
# value whose module is missing, and the installed copy once its value is deleted, give English.
#
#   vizaru_test.sh BUILD      (BUILD: build-win64, with _setup.exe and windows-payload/)
set -euo pipefail
E2E_BUILD=$(cd "${1:?usage: vizaru_test.sh BUILD}" && pwd)
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
payload=$E2E_BUILD/windows-payload
for file in "$E2E_BUILD/_setup.exe" "$payload/VizarU.exe" "$payload/vizarU.ru" "$payload/ZentaX.RU"; do
  [ -f "$file" ] || e2e_fail "$file is missing: build first"
done
version=$(tail -n 1 "$payload/file.lst" | tr -d '\r')
folder='c:\Program Files\Ravok\TORVANE'
russian="Сервисная программа VizarU|Версия $version|Закрыть"
english="VizarU service program|Version $version|Close"

# The application's window, found by its class (its title may be in Russian), and its title as
# the window manager reads it.
app_window() {
  local wid="" i
  for i in $(seq 300); do
    wid=$(xdotool search --onlyvisible --classname '^vizaru.exe$' 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the application ended before its window appeared"
    sleep 0.1
  done
  [ -n "$wid" ] || e2e_fail "no window of the application within 30 s"
  echo "$wid"
}
app_title() {
  /usr/bin/python3 "$here/../../e2e/wm_property.py" "$1" _NET_WM_NAME || e2e_fail "cannot read the title of window $1"
}

e2e_start_display
e2e_fresh_prefix

# --- The install, by keys.
e2e_start_program "$E2E_BUILD/_setup.exe"
window=$(e2e_wait_window _setup)
e2e_accept "$window"
e2e_key "$E2E_SHORTCUTS" Return
e2e_wait_gone "$E2E_SHORTCUTS"
e2e_key "$window" Return
e2e_wait_exit 30
[ "$E2E_STATUS" = 0 ] || e2e_fail "the installer ended with status $E2E_STATUS"
target=$(e2e_host_path "$folder")
for pair in VizarU.exe:VizarU.exe vizarU.ru:vizarU.dll ZentaX.RU:ZentaX.dll; do
  cmp -s "$payload/${pair%%:*}" "$target/${pair#*:}" || e2e_fail "the installed ${pair#*:} is not the payload's ${pair%%:*}"
done
# The installed modules as the system's loader takes them: libraries of text only, in Russian.
modules=(
  "vizarU.dll|1 1049 Сервисная программа VizarU
2 1049 Версия
3 1049 Закрыть
4 1049 Языковой модуль:"
  "ZentaX.dll|101 1049 Модуль ZentaX
102 1049 Связь с панелью охранной сигнализации"
)
for row in "${modules[@]}"; do
  table=$(/usr/bin/python3 "$here/../language_module.py" "$target/${row%%|*}") || e2e_fail "${row%%|*} is no language module"
  [ "$table" = "${row#*|}" ] || e2e_fail "${row%%|*} holds the strings:
$table"
done
value=$(e2e_wine reg query 'HKCU\SOFTWARE\Borland\Locales' /v "c:\\Program Files\\Ravok\\TORVANE\\vizarU.exe" 2>/dev/null | tr -d '\r')
[[ $value == *'REG_SZ    DLL'* ]] || e2e_fail "the installer's value reads: $value"

link=$E2E_DESKTOP/VizarU.lnk
[ -f "$link" ] || e2e_fail "no shortcut on the desktop: $(ls "$E2E_DESKTOP")"
info=$(lnkinfo "$link") || e2e_fail "lnkinfo cannot read $link"
program=$(sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p' <<<"$info")
[ "$program" = "$folder\\VizarU.exe" ] || e2e_fail "the desktop shortcut starts \"$program\""
echo "ok: installed by keys; the desktop shortcut starts $program"

# Starts PROGRAM twice: once with --report, whose texts must be TEXTS ("title|label|button") and
# whose module line must be MODULE, and once with its window, whose title must be the same, closed
# by KEY; it must end with status 0.
expect_start() {
  local program=$1 texts=$2 module=$3 key=$4 report got wid title
  report=$(e2e_host_path 'C:\report.txt')
  e2e_as_user rm -f "$report"
  e2e_wine "$program" --report 'C:\report.txt' || e2e_fail "$program --report ended with status $?"
  [ -f "$report" ] || e2e_fail "$program --report wrote nothing"
  got=$(tr -d '\r' <"$report")
  local expected
  IFS='|' read -r e_title e_label e_button <<<"$texts"
  expected=$(printf 'title=%s\nlabel=%s\nbutton=%s\nmodule=%s' "$e_title" "$e_label" "$e_button" "$module")
  [ "$got" = "$expected" ] || e2e_fail "$program shows:
$got
expected:
$expected"
  e2e_start_installed "$program"
  wid=$(app_window)
  title=$(app_title "$wid")
  [ "$title" = "$e_title" ] || e2e_fail "the window of $program is titled \"$title\", not \"$e_title\""
  e2e_key "$wid" "$key"
  e2e_wait_exit 10
  [ "$E2E_STATUS" = 0 ] || e2e_fail "$program ended with status $E2E_STATUS after $key"
  e2e_wait_gone "$wid"
  echo "ok: $program: \"$title\", $module; $key ends it"
}

# --- Started from the shortcut's target: Russian, from the installed module.
# The system gives the program its path with a capital drive letter: the value's name
# "c:\...\vizarU.exe" differs from it in letter case and still names it.
expect_start "$program" "$russian" 'C:\Program Files\Ravok\TORVANE\VizarU.DLL' Escape

# --- A copy of the folder elsewhere: no value for its path, English.
copy='C:\Ravok copy\TORVANE'
e2e_as_user mkdir -p "$(dirname "$(e2e_host_path "$copy")")"
e2e_as_user cp -r "$target" "$(e2e_host_path "$copy")"
expect_start "$copy\\VizarU.exe" "$english" "built-in English texts" Return
# A value for the copy's path, written in capitals: the copy's own module, found without regard to
# letter case; and without that module, English again.
e2e_wine reg add 'HKCU\SOFTWARE\Borland\Locales' /v 'C:\RAVOK COPY\TORVANE\VIZARU.EXE' /d DLL /f >/dev/null 2>&1 ||
  e2e_fail "cannot add a value for the copy"
expect_start "$copy\\VizarU.exe" "$russian" "$copy\\VizarU.DLL" space
e2e_as_user rm "$(e2e_host_path "$copy")/vizarU.dll"
expect_start "$copy\\VizarU.exe" "$english" "built-in English texts" Escape

# --- The installed one after its value is removed: English.
e2e_wine reg delete 'HKCU\SOFTWARE\Borland\Locales' /v 'c:\Program Files\Ravok\TORVANE\vizarU.exe' /f >/dev/null 2>&1 ||
  e2e_fail "cannot delete the installer's value"
expect_start "$program" "$english" "built-in English texts" Escape
echo "ok: the installed application starts in Russian through its value, in English without it"
