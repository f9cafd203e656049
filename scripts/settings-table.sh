#!/usr/bin/env bash
# Prints the README's table of PC_* settings, made from the comment blocks
# that document each setting next to the code that reads it:
#
#   // Setting: PC_NAME
#   // Values: what it takes
#   // Default: what an unset setting means
#   // What it does, on as many comment lines as it needs.
#
# Usage: scripts/settings-table.sh            prints the table
#        scripts/settings-table.sh --update   rewrites it in README.md
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

table() {
  echo "| Setting | Values | Default | Meaning |"
  echo "|---|---|---|---|"
  cat "$top"/pc/*.cpp | awk '
    function flush() {
      gsub(/\|/, "\\|", values); gsub(/\|/, "\\|", fallback); gsub(/\|/, "\\|", text)
      if (name != "") printf "| `%s` | %s | %s | %s |\n", name, values, fallback, text
      name = ""; values = ""; fallback = ""; text = ""
    }
    /^\/\/ Setting: / { flush(); name = substr($0, 13); inside = 1; next }
    inside && /^\/\/ Values: / { values = substr($0, 12); next }
    inside && /^\/\/ Default: / { fallback = substr($0, 13); next }
    inside && /^\/\// { line = substr($0, 4); text = text (text == "" ? "" : " ") line; next }
    inside { inside = 0 }
    END { flush() }
  ' | LC_ALL=C sort
}

if [ "${1:-}" = "--update" ]; then
  readme="$top/README.md"
  new=$(table)
  TABLE="$new" awk '
    /<!-- settings:begin -->/ { print; print ENVIRON["TABLE"]; skipping = 1; next }
    /<!-- settings:end -->/ { skipping = 0 }
    !skipping { print }
  ' "$readme" > "$readme.tmp"
  mv "$readme.tmp" "$readme"
else
  table
fi
