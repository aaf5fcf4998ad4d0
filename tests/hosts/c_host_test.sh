#!/usr/bin/env bash
# A C host of the C interface, as a host team runs it: before any setup, on a fresh SQLite data
# source, after registering the sample catalogue of a folder, after a grant; a refusal is told
# from a broken setup, and a text that code page 936 cannot hold is a failure.
# Usage: c_host_test.sh TOOL HOST APP_DIR [WINE_RUN]
#   TOOL and HOST are the zandrik tool and c_host of one build; with WINE_RUN both are Windows
#   programs, run under Wine.
set -euo pipefail
tool=$1 host=$2 app=$3 wine_run=${4:-}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

fail() { echo "FAILED: $*" >&2; exit 1; }
# A path as the programs see it (Wine shows the Linux root as drive Z:).
path() { if [ -n "$wine_run" ]; then local p="Z:$1"; echo "${p//\//\\}"; else echo "$1"; fi; }
run() { if [ -n "$wine_run" ]; then "$wine_run" "$@" | tr -d '\r'; else "$@"; fi; }
zandrik() { run "$tool" --config-dir "$(path "$dir")" "$@"; }
c_host() { QIRRA_CONFIG_DIR="$(path "$dir")" run "$host" "$@"; }
expect() {  # expect OUTPUT PREFIX: a line of OUTPUT starts with PREFIX
  grep -qF -- "$2" <<<"$1" || fail "no line '$2' in:"$'\n'"$1"
}

# No setup: the host can tell it from a refusal.
out=$(c_host check 7 REPORT 7)
expect "$out" "check -3 -3 settings not found: no qirraconfig.ini in "
out=$(c_host checker 7 REPORT 7)
expect "$out" "bind -3 -3 settings not found"
expect "$out" "check -3 -3 settings not found"

zandrik setup --sqlite "$(path "$dir/perm.db")" >/dev/null
out=$(c_host check 7 REPORT 7)
expect "$out" "check 0 0 refused: plug-in [REPORT], menu [7] is not registered"

cp -r "$app" "$dir/app"
out=$(c_host register "$(path "$dir/app")")
expect "$out" "register 1 0 "
out=$(c_host check 7 Report 7)
expect "$out" "check 0 0 refused: user 7 is in no function group"

zandrik grant 7 1200007 >/dev/null
out=$(c_host check 7 report 7)
expect "$out" "check 1 0 "
out=$(c_host checker 7 REPORT 7)
expect "$out" "bind 1 0 "
expect "$out" "check 1 0 "
out=$(c_host checker 7 REPORT 8)
expect "$out" "check 0 0 refused: no group of user 7 grants plug-in [REPORT], menu [8]"

# U+1F600 has no code page 936 form. (Windows hands a C program its arguments in the ANSI code
# page, where it is already "??": the C interface's own test passes it there in memory.)
if [ -z "$wine_run" ]; then
  out=$(c_host check 7 "REPORT😀" 7)
  expect "$out" "check -2 -2 the plug-in name is no UTF-8 text that code page 936 can hold"
fi
# The catalogue's Chinese names came through: the tree shows them.
zandrik tree | grep -qF "打开报表" || fail "no menu entry 打开报表 in the tree"
echo "passed"
