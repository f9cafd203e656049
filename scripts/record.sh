#!/usr/bin/env bash
# Records the whole show headless into a video file, as fast as the machine
# allows:   scripts/record.sh [FILE] [SIZE] [options of the intro]
# FILE ends in .mp4 (H.264 and AAC, the default qb7inv.mp4), .mkv or .webm
# (VP9 and Opus); SIZE is the frame size, 1080p, 2160p or WxH (PC_VIDEO_SIZE,
# 1280x960 unless set); the show is in English unless an -l option is given.
# PC_VIDEO_SIZE, PC_VIDEO_RATE and PC_VIDEO_QUALITY pass through.
set -euo pipefail
file=qb7inv.mp4
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  file=$1
  shift
fi
# The recorder itself refuses a size it cannot take, before the show starts.
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  export PC_VIDEO_SIZE=$1
  shift
fi
language=(-l3)
for option in "$@"; do
  case "$option" in -l*|-L*) language=() ;; esac
done
# The file is named from where the script was called; the intro runs in
# its run folder.
case "$file" in /*) ;; *) file="$PWD/$file" ;; esac
build_target=programs
source "$(dirname "$0")/setup.sh" release RelWithDebInfo >&2
cd "$build/run"
PC_DISPLAY=none PC_CLOCK=virtual PC_VIDEO="$file" ./qb7inv "${language[@]}" "$@" >/dev/null
