#!/usr/bin/env bash
# The man page as man shows it has a section for each command that `zandrik --help` lists,
# and each section says word for word what `zandrik COMMAND --help` prints: the page cannot
# lag behind the tool, lose a line or mangle a character in its roff escapes. It has the usual
# sections, no version line in its description, and every example in it works: each '$ ' line
# of EXAMPLES runs, in order, in a fresh folder holding APP_DIR as app, exits 0 or 1 (a
# refusal), and prints the lines shown under it, when some are.
#   man_page_test.sh ZANDRIK MAN_PAGE APP_DIR
set -euo pipefail
zandrik=$1 page=$2 app=$3
# A step that fails says where, so that no failure of this test is a silent one.
trap 'echo "man page: line $LINENO: a step failed with exit status $?" >&2' ERR

# The page as text, on lines long enough that groff breaks none and so hyphenates nothing. A
# warning of groff's is a roff mistake in the page.
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
if ! rendered=$(groff -k -K utf8 -man -Tutf8 -rLL=2000n -P-cbou -ww "$page" 2>"$warnings") ||
  [ -s "$warnings" ]; then
  echo "man page: groff fails or warns:" >&2
  cat "$warnings" >&2
  exit 1
fi
# The words of a text, one space between them.
words() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }

# Each text is read whole before awk looks at it: awk stops reading at what it was looking for,
# and a writer still writing into the pipe would die of SIGPIPE, which pipefail makes a failure.
usage=$("$zandrik" --help)
commands=$(awk '
  /^Subcommands:$/ { listing = 1; next }
  listing && /^  [^ ]/ { print $1; next }
  listing { exit }' <<<"$usage")
headings=$(printf '%s\n' "$rendered" | sed -n 's/^   zandrik \([^ ]*\)$/\1/p')
if [ "$(printf '%s\n' $commands)" != "$headings" ]; then
  echo "man page: its commands are" $headings "where zandrik --help lists" $commands >&2
  exit 1
fi

failed=0
for command in $commands; do
  # From the command's heading to the next one, or to what stands at the margin: the next
  # section's heading or the page's footer.
  section=$(awk -v heading="   zandrik $command" '
    $0 == heading { inside = 1; next }
    inside && (/^   zandrik [^ ]*$/ || /^[^ ]/) { exit }
    inside { print }' <<<"$rendered" | words)
  help=$("$zandrik" "$command" --help | words)
  if [ "$section" != "$help" ]; then
    echo "man page: the section of '$command' differs from 'zandrik $command --help':" >&2
    diff <(printf '%s\n' "$help" | tr ' ' '\n') <(printf '%s\n' "$section" | tr ' ' '\n') >&2 || true
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1

# The page's sections, as groff puts their headings at the margin.
sections=$(printf '%s\n' "$rendered" | sed -n 's/^\([A-Z][A-Z ]*\)$/\1/p')
for wanted in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS EXAMPLES ENVIRONMENT FILES \
  "EXIT STATUS" "SEE ALSO"; do
  if ! grep -qx "$wanted" <<<"$sections"; then
    echo "man page: no section $wanted (it has:" $sections")" >&2
    exit 1
  fi
done
# A section's text: from its heading to the next one.
section() {
  awk -v heading="$1" '$0 == heading { inside = 1; next }
    inside && /^[A-Z]/ { exit }
    inside { print }' <<<"$rendered"
}
if grep -Eq 'SQLite 3|libpq|[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' <<<"$(section DESCRIPTION)"; then
  echo "man page: a version line stands in DESCRIPTION:" >&2
  section DESCRIPTION >&2
  exit 1
fi

# The examples, run as written, with the built tool as zandrik.
examples=$(section EXAMPLES)
folder=$(mktemp -d)
trap 'rm -f "$warnings"; rm -rf "$folder"' EXIT
ln -s "$app" "$folder/app"
run=0
command="" expected=""
finish() {
  [ -n "$command" ] || return 0
  local out status=0
  out=$(cd "$folder" && env -u QIRRA_CONFIG_DIR PATH="$(dirname "$zandrik"):$PATH" \
    bash -c "$command" 2>"$folder/stderr") || status=$?
  if [ "$status" -gt 1 ]; then
    echo "man page: the example '$command' fails with exit status $status:" >&2
    cat "$folder/stderr" >&2
    exit 1
  fi
  if [ -n "$expected" ] && [ "$out" != "$expected" ]; then
    echo "man page: the example '$command' prints:" >&2
    printf '%s\n' "$out" >&2
    echo "where the page shows:" >&2
    printf '%s\n' "$expected" >&2
    exit 1
  fi
  run=$((run + 1))
  command="" expected=""
}
while IFS= read -r line; do
  line=${line#"       "}
  case "$line" in
    '$ '*) finish; command=${line#'$ '} ;;
    '') finish ;;
    *) [ -z "$command" ] || expected+=${expected:+$'\n'}$line ;;
  esac
done <<<"$examples"
finish
[ "$run" -ge 10 ] || { echo "man page: only $run examples ran" >&2; exit 1; }
echo "man page: one section for each of the $(printf '%s\n' $commands | wc -l) commands, as their --help says; the usual sections; $run examples that work"
