#!/usr/bin/env bash
# One data source, two systems: the sample host under Wine registers the GB2312 sample
# catalogue into an SQLite file that the Linux zandrik then reads; a grant made on Linux is
# allowed on Windows, by both checks. Exit 77 (skipped) when the Linux tool is not built.
# Usage: linux_and_windows_test.sh LINUX_ZANDRIK SAMPLE_HOST_EXE WINE_RUN EXAMPLE_APP_DIR
set -euo pipefail
zandrik=$1 host=$2 wine_run=$3 app=$4
if [ ! -x "$zandrik" ]; then
  echo "skipped: no Linux zandrik at $zandrik (build the dev preset first)"
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# Wine shows the Linux root as drive Z:.
windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }

fail() { echo "FAILED: $*" >&2; exit 1; }
expect_line() {  # expect_line OUTPUT LINE
  grep -qxF -- "$2" <<<"$1" || fail "no line '$2' in:"$'\n'"$1"
}
host() { QIRRA_CONFIG_DIR="$(windows_path "$dir")" "$wine_run" "$host" "$@" | tr -d '\r'; }

"$zandrik" --config-dir "$dir" setup --sqlite "$dir/perm.db" >/dev/null
cp -r "$app" "$dir/app"

out=$(host --app-dir "$(windows_path "$dir/app")" 7 REPORT 7)
expect_line "$out" "1. registration: _ZandrikInit done"
expect_line "$out" "3. single check: user 7, REPORT 7: refused"

# What Windows wrote in code page 936, Linux reads: the catalogue's Chinese names.
tree=$("$zandrik" --config-dir "$dir" tree)
grep -qE "打开报表 .*key 1200007" <<<"$tree" || fail "no menu entry 打开报表 in:"$'\n'"$tree"
grep -qF "About  key 9000001" <<<"$tree" || fail "no host node in:"$'\n'"$tree"
[ "$("$zandrik" --config-dir "$dir" check 7 REPORT 7)" = refused ] || fail "allowed before the grant"

"$zandrik" --config-dir "$dir" grant 7 1200007 >/dev/null
[ "$("$zandrik" --config-dir "$dir" check 7 REPORT 7)" = allowed ] || fail "refused on Linux"
out=$(host 7 report 7)
expect_line "$out" "3. single check: user 7, report 7: allowed"
expect_line "$out" "4. cache object: user 7 (has groups), report 7: allowed"
echo "passed"
