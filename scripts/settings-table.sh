#!/usr/bin/env bash
# Prints the README's table of PC_* settings, made from the comment blocks
# that document each setting next to the code that reads it:
#
#   // Setting: PC_NAME
#   // Values: what it takes
#   // Default: what an unset setting means
#   // What it does, on as many comment lines as it needs.
#
# The manual pages list the same settings, made from the same blocks.
#
# Usage: scripts/settings-table.sh            prints the table
#        scripts/settings-table.sh --update   rewrites it in README.md
#        scripts/settings-table.sh --man TEMPLATE PAGE VERSION
#                                             writes the manual page PAGE from
#                                             TEMPLATE, its @SETTINGS@ line
#                                             replaced by the settings and
#                                             @VERSION@ by VERSION
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# One line a setting: name, values, default and meaning, separated by tabs.
settings() {
  cat "$top"/pc/*/*.cpp | awk '
    function flush() {
      if (name != "") printf "%s\t%s\t%s\t%s\n", name, values, fallback, text
      name = ""; values = ""; fallback = ""; text = ""
    }
    /^\/\/ Setting: / { flush(); name = substr($0, 13); inside = 1; next }
    inside && /^\/\/ Values: / { values = substr($0, 12); next }
    inside && /^\/\/ Default: / { fallback = substr($0, 13); next }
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

# The settings as a man page list; backslashes escaped, no line starting
# with a control character.
roff() {
  settings | LC_ALL=C sort | awk -F'\t' '{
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
    list=$(roff)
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
