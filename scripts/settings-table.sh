#!/usr/bin/env bash
# Prints the README's table of PC_* settings, made from the comment blocks
# that document each setting next to the code that reads it:
#
#   // Setting: PC_NAME
#   // Values: what it takes
#   // Default: what an unset setting means
#   // Programs: the programs that take it, blank-separated (a line only
#   //     for a setting that not every program takes)
#   // What it does, on as many comment lines as it needs.
#
# The manual pages list the same settings, made from the same blocks: each
# page the ones its program takes.
#
# Usage: scripts/settings-table.sh            prints the table
#        scripts/settings-table.sh --update   rewrites it in README.md
#        scripts/settings-table.sh --man TEMPLATE PAGE VERSION
#                                             writes the manual page PAGE from
#                                             TEMPLATE (PROGRAM.6.in), its
#                                             @SETTINGS@ line replaced by the
#                                             settings PROGRAM takes and
#                                             @VERSION@ by VERSION
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# One line a setting: name, values, default, meaning and the programs that
# take it (empty: every program), separated by tabs.
settings() {
  cat "$top"/pc/*/*.cpp | awk '
    function flush() {
      if (name != "") printf "%s\t%s\t%s\t%s\t%s\n", name, values, fallback, text, programs
      name = ""; values = ""; fallback = ""; text = ""; programs = ""
    }
    /^\/\/ Setting: / { flush(); name = substr($0, 13); inside = 1; next }
    inside && /^\/\/ Values: / { values = substr($0, 12); next }
    inside && /^\/\/ Default: / { fallback = substr($0, 13); next }
    inside && /^\/\/ Programs: / { programs = substr($0, 14); next }
    inside && /^\/\// { line = substr($0, 4); text = text (text == "" ? "" : " ") line; next }
    inside { inside = 0 }
    END { flush() }
  '
}

table() {
  echo "| Setting | Values | Default | Meaning |"
  echo "|---|---|---|---|"
  settings | awk -F'\t' '{
    for (i = 2; i <= 4; ++i) gsub(/\|/, "\\|", $i)
    printf "| `%s` | %s | %s | %s |\n", $1, $2, $3, $4
  }' | LC_ALL=C sort
}

# The settings program $1 takes as a man page list; backslashes escaped, no
# line starting with a control character.
roff() {
  settings | LC_ALL=C sort | PROGRAM="$1" awk -F'\t' '
    $5 != "" && index(" " $5 " ", " " ENVIRON["PROGRAM"] " ") == 0 { next }
    {
      for (i = 1; i <= 4; ++i) gsub(/\\/, "\\e", $i)
      print ".TP"
      print ".B " $1
      print "\\&" $4
      print ".br"
      print "\\&Values: " $2 ". Default: " $3 "."
    }'
}

case "${1:-}" in
  --update)
    readme="$top/README.md"
    new=$(table)
    TABLE="$new" awk '
      /<!-- settings:begin -->/ { print; print ENVIRON["TABLE"]; skipping = 1; next }
      /<!-- settings:end -->/ { skipping = 0 }
      !skipping { print }
    ' "$readme" > "$readme.tmp"
    mv "$readme.tmp" "$readme"
    ;;
  --man)
    [ $# -eq 4 ] || { echo "usage: $0 --man TEMPLATE PAGE VERSION" >&2; exit 2; }
    list=$(roff "$(basename "$2" .6.in)")
    LIST="$list" VERSION="$4" awk '
      $0 == "@SETTINGS@" { print ENVIRON["LIST"]; next }
      { gsub(/@VERSION@/, ENVIRON["VERSION"]); print }
    ' "$2" > "$3.tmp"
    mv "$3.tmp" "$3"
    ;;
  *)
    table
    ;;
esac
