#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds a tiny host against it twice (CMake's
# find_package(Zandrik), and pkg-config), sets up a data source with the installed tool, and
# runs both hosts: each must answer as the permissions say.
#   package_test.sh BUILD_DIR SOURCE_DIR CXX [FLAGS]
set -euo pipefail
build=$1 source=$2 cxx=$3 flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$source/tests/cli/package" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  >/dev/null
cmake --build "$work/cmake-build" >/dev/null

# The man page, where the build made one, is installed as it was made.
if [ -f "$build/tools/zandrik/zandrik.1" ] &&
  ! cmp -s "$build/tools/zandrik/zandrik.1" "$prefix/share/man/man1/zandrik.1"; then
  echo "package test: the man page is not installed as $prefix/share/man/man1/zandrik.1" >&2
  exit 1
fi

pc=$(dirname "$(find "$prefix" -name zandrik.pc)")
libdir=$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir zandrik)
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $flags "$source/tests/cli/package/consumer.cc" -o "$work/pc-consumer" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs zandrik) -Wl,-rpath,"$libdir"

# The C interface through pkg-config: plain C99, nothing but zandrik_c.h and libzandrik_c.
cc=${CC:-cc}
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -pedantic -Wall -Werror $flags "$source/tests/hosts/c_host.c" -o "$work/pc-c-consumer" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs zandrik_c) -Wl,-rpath,"$libdir"

config=$work/config
zandrik=$prefix/bin/zandrik
"$zandrik" --config-dir "$config" setup --sqlite "$config/perm.db" >/dev/null
"$zandrik" --config-dir "$config" register --app-dir "$source/examples/app" >/dev/null
"$zandrik" --config-dir "$config" grant 7 1200007 >/dev/null

for consumer in "$work/cmake-build/consumer" "$work/pc-consumer"; do
  allowed=$(QIRRA_CONFIG_DIR=$config "$consumer" 7 REPORT 7)
  refused=$(QIRRA_CONFIG_DIR=$config "$consumer" 7 REPORT 8)
  if [ "$allowed" != allowed ] || [ "$refused" != refused ]; then
    echo "package test: $consumer answered '$allowed' and '$refused'" >&2
    exit 1
  fi
done
for consumer in "$work/cmake-build/c_consumer" "$work/pc-c-consumer"; do
  allowed=$(QIRRA_CONFIG_DIR=$config "$consumer" check 7 REPORT 7)
  refused=$(QIRRA_CONFIG_DIR=$config "$consumer" check 7 REPORT 8)
  if [[ "$allowed" != "check 1 0 "* ]] || [[ "$refused" != "check 0 0 "* ]]; then
    echo "package test: $consumer answered '$allowed' and '$refused'" >&2
    exit 1
  fi
done
echo "package test: the C++ and C hosts built against $prefix answer as granted"
