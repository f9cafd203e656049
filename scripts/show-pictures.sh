#!/usr/bin/env bash
# Makes the README's pictures of the show from the built data: the intro
# runs headless on the virtual clock in English and PC_SHOT takes a picture
# at each chosen music position (order:row; a picture shows the frame drawn
# for the row before).  Run again after changing the pictures, the font or
# the show.
#
# Usage: scripts/show-pictures.sh [OUTDIR]      default: docs/show
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/docs/show}
build_target=programs
source "$top/scripts/setup.sh" release Release

# position:name, in show order
shots=(1:20:title 7:58:particle-field 14:12:3d-scene 21:40:information)
items=""
for shot in "${shots[@]}"; do items+="${shot%:*} "; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build/run" && PC_DISPLAY=none PC_CLOCK=virtual PC_DUMP="$work" PC_SHOT="$items" \
   PC_KEYS="${shots[-1]%:*}:esc" ./qb7inv -l3 >/dev/null)

mkdir -p "$out"
for shot in "${shots[@]}"; do
  position=${shot%:*}
  cp "$work/shot-${position/:/-}.png" "$out/${shot##*:}.png"
done
echo "pictures in $out" >&2
