#!/bin/sh
# Writes the COMMANDS section of the man page as a help2man include file: for each command that
# `zandrik --help` lists, a subsection holding what `zandrik COMMAND --help` prints, so that the
# page says what the tool says.
#   man_commands.sh ZANDRIK OUTPUT
set -eu
zandrik=$1 output=$2

commands=$("$zandrik" --help | awk '
  /^Subcommands:$/ { listing = 1; next }
  listing && /^  [^ ]/ { print $1; next }
  listing { exit }')
[ -n "$commands" ] || { echo "man_commands.sh: $zandrik --help lists no command" >&2; exit 1; }

{
  echo "[COMMANDS]"
  # Names of options and variables are not to be broken across lines.
  echo ".nh"
  for command in $commands; do
    "$zandrik" "$command" --help | awk -v command="$command" '
      # Roff escapes: a backslash, a minus sign that is to stay one, a control character at
      # the start of a line.
      function esc(text) {
        gsub(/\\/, "\\e", text)
        gsub(/-/, "\\-", text)
        if (text ~ /^[.'"'"']/) text = "\\&" text
        return text
      }
      # An option or a positional as the help lists it: its name bold, the rest as it stands.
      function tag(text,   space) {
        space = index(text, " ")
        if (space == 0) return "\\fB" esc(text) "\\fR"
        return "\\fB" esc(substr(text, 1, space - 1)) "\\fR" esc(substr(text, space))
      }
      NR == 1 { print ".SS \"zandrik " command "\""; print esc($0); next }
      /^$/ { listing = 0; paragraph = 1; next }
      /^[A-Z][A-Za-z]*:$/ { print ".PP"; print "\\fB" esc($0) "\\fR"; listing = 1; next }
      listing && /^  [^ ]/ {
        line = substr($0, 3)
        gap = match(line, /  +/)
        print ".TP"
        if (gap == 0) { print tag(line); next }
        print tag(substr(line, 1, gap - 1))
        print esc(substr(line, gap + RLENGTH))
        next
      }
      listing { sub(/^ +/, ""); print esc($0); next }
      { if (paragraph || NR == 2) print ".PP"; paragraph = 0; print esc($0) }'
  done
} >"$output.new"
mv "$output.new" "$output"
