#!/usr/bin/env bash
# zandrik.exe on a console: Wine's, on a pseudo-terminal that script(1) makes. Chinese text
# shows as itself whatever the console's code page, register draws its progress there, and
# exit statuses come through. Skipped (77) where no pseudo-terminal can be had.
#   windows_console_test.sh ZANDRIK_EXE WINE_RUN APP_DIR
set -euo pipefail
exe=$1 wine_run=$2 app=$3
command -v script >/dev/null || { echo "no script(1)"; exit 77; }
script -qec true /dev/null >/dev/null 2>&1 || { echo "no pseudo-terminal"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$wine_run" "$exe" --config-dir "$work" setup --sqlite "$work/perm.db" >/dev/null

# Runs the tool on the console; its screen, without the console's escape sequences and line
# ends, goes to $work/screen; the tool's exit status is the function's.
on_console() {
  local status=0
  script -qec "$(printf '%q ' "$wine_run" "$exe" --config-dir "$work" "$@")" /dev/null \
    >"$work/raw" || status=$?
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$work/raw" >"$work/screen"
  return $status
}
fail() { echo "$1; the screen:" >&2; cat "$work/screen" >&2; exit 1; }

on_console register --app-dir "$app" || fail "register failed"
grep -q 'registering: 8/8 entries (100%)' "$work/screen" || fail "no progress on the console"
on_console tree || fail "tree failed"
grep -q '├── REPORT  key 报表类  code 3000001000001' "$work/screen" || fail "tree not shown"
status=0
on_console check 7 REPORT 7 || status=$?
[ $status -eq 1 ] && grep -qx refused "$work/screen" || fail "check gave $status"
on_console grant 7 REPORT 7 || fail "grant failed"
grep -q '打开报表' "$work/screen" || fail "grant did not name the entry"
on_console check 7 REPORT 7 || fail "check refused a granted entry"
grep -qx allowed "$work/screen" || fail "check did not say allowed"
