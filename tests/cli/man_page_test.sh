#!/usr/bin/env bash
# The man page as man shows it has a section for each command that `zandrik --help` lists,
# and each section says word for word what `zandrik COMMAND --help` prints: the page cannot
# lag behind the tool, lose a line or mangle a character in its roff escapes.
#   man_page_test.sh ZANDRIK MAN_PAGE
set -euo pipefail
zandrik=$1 page=$2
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
echo "man page: one section for each of the $(printf '%s\n' $commands | wc -l) commands, as their --help says"
