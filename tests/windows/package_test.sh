#!/usr/bin/env bash
# The Windows package as a host team gets it: `cmake --install --strip` into a fresh prefix
# strips the run-time DLLs too; each installed pkg-config file names import libraries that are
# installed; a C host built with the cross C compiler from zandrik_c.pc alone runs under Wine
# from the prefix's bin/ and tells a missing setup from a refusal.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR CC OBJDUMP WINE_RUN
set -euo pipefail
build=$1 source=$2 cc=$3 objdump=$4 wine_run=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --strip >/dev/null
for dll in libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll libpq.dll Zandrik.dll ZandrikC.dll; do
  [ -f "$prefix/bin/$dll" ] || fail "$dll is not installed into $prefix/bin"
  if "$objdump" -h "$prefix/bin/$dll" | grep -q '\.debug'; then
    fail "$dll keeps debugging sections after --strip"
  fi
done

pc=$prefix/lib/pkgconfig
for package in zandrik zandrik_c; do
  [ -f "$pc/$package.pc" ] || fail "no $package.pc installed"
  for flag in $(PKG_CONFIG_PATH=$pc pkg-config --libs-only-l "$package"); do
    name=${flag#-l}
    [ -f "$prefix/lib/lib$name.dll.a" ] || fail "$package.pc names $flag, but no lib$name.dll.a is installed"
  done
done
[ -f "$prefix/lib/ZandrikC.def" ] || fail "ZandrikC.def is not installed"

# shellcheck disable=SC2046
"$cc" -std=c99 -pedantic -Wall -Werror "$source/tests/hosts/c_host.c" -o "$prefix/bin/c_host.exe" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs zandrik_c)
mkdir "$work/config"
p="Z:$work/config"
out=$(QIRRA_CONFIG_DIR="${p//\//\\}" "$wine_run" "$prefix/bin/c_host.exe" check 7 REPORT 7 | tr -d '\r')
[[ "$out" == "check -3 -3 settings not found"* ]] || fail "the installed C host answered: $out"
echo "passed"
