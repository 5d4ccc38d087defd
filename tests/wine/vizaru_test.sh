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
: "${SETUP_WINE_TEMPLATE:?source .ci/wine-env.sh first}"
user=${SETUP_WINE_USER:-$(id -un)}
if [ "$(id -u)" -eq 0 ] && [ "$user" != root ]; then
  exec runuser -u "$user" -- env "PATH=$PATH" bash "$0" "$@"
fi
source "$(dirname "$0")/vizaru_lib.sh"
build=$(cd "${1:?usage: vizaru_test.sh BUILD}" && pwd)
payload=$build/windows-payload
for file in "$build/_setup.exe" "$payload/VizarU.exe" "$payload/vizarU.ru" "$payload/ZentaX.RU"; do
  [ -f "$file" ] || va_fail "$file is missing: build first"
done
version=$(tail -n 1 "$payload/file.lst" | tr -d '\r')
folder='c:\Program Files\Ravok\TORVANE'
russian="Сервисная программа VizarU|Версия $version|Закрыть"
english="VizarU service program|Version $version|Close"

va_prefix
va_display

# --- The install, by keys.
va_install "$build/_setup.exe"
target=$(va_host_path "$folder")
for pair in VizarU.exe:VizarU.exe vizarU.ru:vizarU.dll ZentaX.RU:ZentaX.dll; do
  cmp -s "$payload/${pair%%:*}" "$target/${pair#*:}" || va_fail "the installed ${pair#*:} is not the payload's ${pair%%:*}"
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
  table=$(/usr/bin/python3 "$(dirname "$0")/language_module.py" "$target/${row%%|*}") || va_fail "${row%%|*} is no language module"
  [ "$table" = "${row#*|}" ] || va_fail "${row%%|*} holds the strings:
$table"
done
value=$(va_wine reg query 'HKCU\SOFTWARE\Borland\Locales' /v "c:\\Program Files\\Ravok\\TORVANE\\vizarU.exe" 2>/dev/null | tr -d '\r')
[[ $value == *'REG_SZ    DLL'* ]] || va_fail "the installer's value reads: $value"

link=$VA_USER_DIR/Desktop/VizarU.lnk
[ -f "$link" ] || va_fail "no shortcut on the desktop: $(ls "$VA_USER_DIR/Desktop")"
info=$(lnkinfo "$link") || va_fail "lnkinfo cannot read $link"
program=$(sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p' <<<"$info")
[ "$program" = "$folder\\VizarU.exe" ] || va_fail "the desktop shortcut starts \"$program\""
echo "ok: installed by keys; the desktop shortcut starts $program"

# Starts PROGRAM twice: once with --report, whose texts must be TEXTS ("title|label|button") and
# whose module line must be MODULE, and once with its window, whose title must be the same, closed
# by KEY; it must end with status 0.
expect_start() {
  local program=$1 texts=$2 module=$3 key=$4 report got wid title
  report=$(va_host_path 'C:\report.txt')
  rm -f "$report"
  va_wine "$program" --report 'C:\report.txt' || va_fail "$program --report ended with status $?"
  [ -f "$report" ] || va_fail "$program --report wrote nothing"
  got=$(tr -d '\r' <"$report")
  local expected
  IFS='|' read -r e_title e_label e_button <<<"$texts"
  expected=$(printf 'title=%s\nlabel=%s\nbutton=%s\nmodule=%s' "$e_title" "$e_label" "$e_button" "$module")
  [ "$got" = "$expected" ] || va_fail "$program shows:
$got
expected:
$expected"
  va_start "$program"
  wid=$(va_wait_window vizaru.exe)
  title=$(va_title "$wid")
  [ "$title" = "$e_title" ] || va_fail "the window of $program is titled \"$title\", not \"$e_title\""
  va_key "$wid" "$key"
  va_wait_exit 10
  [ "$VA_STATUS" = 0 ] || va_fail "$program ended with status $VA_STATUS after $key"
  va_wait_gone "$wid"
  echo "ok: $program: \"$title\", $module; $key ends it"
}

# --- Started from the shortcut's target: Russian, from the installed module.
# The system gives the program its path with a capital drive letter: the value's name
# "c:\...\vizarU.exe" differs from it in letter case and still names it.
expect_start "$program" "$russian" 'C:\Program Files\Ravok\TORVANE\VizarU.DLL' Escape

# --- A copy of the folder elsewhere: no value for its path, English.
copy='C:\Ravok copy\TORVANE'
mkdir -p "$(dirname "$(va_host_path "$copy")")"
cp -r "$target" "$(va_host_path "$copy")"
expect_start "$copy\\VizarU.exe" "$english" "built-in English texts" Return
# A value for the copy's path, written in capitals: the copy's own module, found without regard to
# letter case; and without that module, English again.
va_wine reg add 'HKCU\SOFTWARE\Borland\Locales' /v 'C:\RAVOK COPY\TORVANE\VIZARU.EXE' /d DLL /f >/dev/null 2>&1 ||
  va_fail "cannot add a value for the copy"
expect_start "$copy\\VizarU.exe" "$russian" "$copy\\VizarU.DLL" space
rm "$(va_host_path "$copy")/vizarU.dll"
expect_start "$copy\\VizarU.exe" "$english" "built-in English texts" Escape

# --- The installed one after its value is removed: English.
va_wine reg delete 'HKCU\SOFTWARE\Borland\Locales' /v 'c:\Program Files\Ravok\TORVANE\vizarU.exe' /f >/dev/null 2>&1 ||
  va_fail "cannot delete the installer's value"
expect_start "$program" "$english" "built-in English texts" Escape
echo "ok: the installed application starts in Russian through its value, in English without it"
