#!/usr/bin/env bash
# The library's folders depend one way: each file of src/ includes only files of its own
# folder and of the folders its layer may use. Prints every include that points elsewhere.
# Usage: layers_test.sh SOURCE_DIR
set -euo pipefail
src="$1/src"

declare -A may_use=(
  [api]="api checks catalogue bindings config model diagnosis"
  [c_api]="c_api checks catalogue bindings config model diagnosis"
  [checks]="checks bindings config model diagnosis"
  [catalogue]="catalogue bindings config model diagnosis"
  [bindings]="bindings config model diagnosis"
  [config]="config diagnosis"
  [model]="model"
  [diagnosis]="diagnosis"
)

status=0
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  if [ -z "${may_use[$layer]+set}" ]; then
    echo "src/$layer/ is no known layer: give it its place in $0"
    status=1
    continue
  fi
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"$line")
    case "$target" in
      */*) used=${target%%/*} ;;
      *) continue ;;  # a header beside the file or of the platform's include folders
    esac
    [ -n "${may_use[$used]+set}" ] || continue  # qirra/..., a platform header
    if [[ " ${may_use[$layer]} " != *" $used "* ]]; then
      echo "${file#"$1"/}: $layer/ includes $target, a layer it may not use"
      status=1
    fi
  done < <(grep -Hn '^#include "' "$dir"*.h "$dir"*.cc 2>/dev/null || true)
done
exit $status
