#!/usr/bin/env bash
# What a Windows host team ships: the installed bin/ folder alone, copied elsewhere, holds
# zandrik.exe and every DLL it loads. The tool from the copy sets up a data source, registers
# the sample catalogue, grants and checks a function (the Windows loader looks for DLLs in the
# program's own folder and the system's, never in the build).
#   windows_install_test.sh BUILD_DIR WINE_RUN APP_DIR
set -euo pipefail
build=$1 wine_run=$2 app=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/shipped"
cp "$work/prefix/bin/"* "$work/shipped/"
for file in zandrik.exe Zandrik.dll libpq.dll libstdc++-6.dll; do
  [ -f "$work/shipped/$file" ] || { echo "bin/ lacks $file" >&2; exit 1; }
done

zandrik() { "$wine_run" "$work/shipped/zandrik.exe" --config-dir "$work/config" "$@"; }
zandrik setup --sqlite "$work/config/perm.db" >/dev/null
zandrik register --app-dir "$app" >/dev/null
zandrik grant 7 1200007 >/dev/null
answer=$(zandrik check 7 REPORT 7)
[ "$answer" = allowed ] || { echo "check answered '$answer'" >&2; exit 1; }
if zandrik check 7 REPORT 8 >/dev/null; then
  echo "check allowed a function that was not granted" >&2
  exit 1
fi
