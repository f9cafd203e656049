#!/usr/bin/env bash
# Writes tests/main/show_pictures.sums anew: the checksums of the show's
# pictures that the test main_show_pictures_test checks in every build.
# Run it after a change that is meant to change the pictures (the data
# files, the font, the show), and look at the pictures before committing.
#
# Usage: scripts/picture-sums.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/setup.sh" release RelWithDebInfo >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QB7_PICTURE_SUMS="$work" "$build/tests/main/main_show_pictures_test" >&2
list="$top/tests/main/show_pictures.sums"
{
  echo "# The show's pictures: language, PC_SHOT item, size and FNV-1a checksum of"
  echo "# the RGB pixels.  Made by scripts/picture-sums.sh; checked by"
  echo "# tests/main/show_pictures_test.cpp in every build."
  for language in eus esp fra eng; do cat "$work/$language.sums"; done
} > "$list"
echo "checksums in $list" >&2
