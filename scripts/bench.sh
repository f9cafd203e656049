#!/usr/bin/env bash
# Measures the programs' speed in the build users run (./run.sh's,
# build/release) and prints one table: every figure as a median and as a
# ratio to the bound it is read against, measured in the same run.
#
#   - the benchmark program (bench/qb7bench) with repetitions: a frame of
#     each scene against the memcpy of one frame, and libxmp alone
#     rendering the show's music.  The repetitions of all benchmarks run
#     interleaved in random order: this machine's speed drifts over
#     seconds, and the memcpy is then measured across the same stretch as
#     the scenes instead of before them;
#   - the whole show headless on the virtual clock (qb7inv -l3, whole
#     processes) against libxmp alone measured just before each show (the
#     median of the rounds' ratios): its wall time, which the bound
#     is read against, and its CPU time (user + system, every thread of
#     the process: the music kit mixes ahead on a thread of its own);
#   - telvaro: its cost of a 10 MB information file (time to the first
#     screen less that of a one-line file) against `wc -l` on the file, for
#     a file of the shipped qb7_eng.txt repeated and one of long plain
#     lines, and its start to the first screen of a one-line file against
#     /bin/true, in wall time and (for the real text and the start) in CPU
#     time.  These runs are a few milliseconds each: hyperfine times them,
#     the programs started directly (no shell, no clock read around them),
#     in rounds that run every command in turn;
#   - with Xvfb installed and without --quick: the show in real time in a
#     window under Xvfb, the share of one core the process takes in each
#     scene and on average (from /proc/PID/stat), on the default card and
#     on PC_CARD=vga640bank with -e.  Each run lasts the whole show (about
#     four minutes).
#
# Usage: scripts/bench.sh [--quick] [--repetitions N]     (N default 5)
set -euo pipefail

quick=0
repetitions=5
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --repetitions) repetitions=$2; shift ;;
    *) echo "usage: $0 [--quick] [--repetitions N]" >&2; exit 2 ;;
  esac
  shift
done

top=$(cd "$(dirname "$0")/.." && pwd)
extra_packages=(hyperfine)
source "$top/scripts/setup.sh" release RelWithDebInfo >&2
run="$build/run"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Wall and CPU seconds (user + system) of one run of a command, "WALL CPU".
wall_cpu_of() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1 || true; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}

rows=()
# row WHAT MEDIAN UNIT RATIO AIM
row() { rows+=("$(printf '%-58s %12s %-3s %9s  %s' "$1" "$2" "$3" "$4" "$5")"); }
# calc EXPRESSION: the value, in awk's arithmetic.
calc() { awk "BEGIN { printf \"%.6g\", $1 }"; }
ratio() { awk "BEGIN { printf \"%.2f\", ($1) / ($2) }"; }
# share TICKS NANOSECONDS: CPU ticks over a wall time, in percent of a core.
share() { awk -v t="$1" -v n="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", (n > 0 ? t / hz * 1e9 / n * 100 : 0) }'; }

# 1. The benchmark program.
echo "benchmarks, $repetitions repetitions..." >&2
"$build/bench/qb7bench" --benchmark_filter=-BM_wholeShow --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true >"$work/bench.txt" 2>&1
# The program's ratio table: name, microseconds, times the memcpy.
awk '/^benchmark +time \(us\)/ { on = 1; next } on && NF == 3 { print }' "$work/bench.txt" >"$work/ratios.txt"
micro() { awk -v n="$1" '$1 == n { print $2 }' "$work/ratios.txt"; }
times_memcpy() { awk -v n="$1" '$1 == n { print $3 }' "$work/ratios.txt"; }
[ -s "$work/ratios.txt" ] || { cat "$work/bench.txt" >&2; echo "qb7bench printed no table" >&2; exit 1; }

row "memcpy of one frame (153,600 bytes)" "$(micro BM_memcpyFrame)" us 1.00 "the bound"
for scene in BM_scene1TitleFadeIn BM_scene2Title BM_scene3TitleFadeOut BM_scene4ParticleField \
             BM_scene5SlideFlash BM_scene6Tpar3D/flash:0 BM_scene6Tpar3D/flash:1 BM_scene7CrossfadeInfo \
             BM_scene8Held; do
  case "$scene" in
    BM_scene6*) aim="<= 20x" ;;
    *) aim="<= 10x" ;;
  esac
  row "frame of ${scene#BM_} (drawn, presented) / memcpy" "$(micro "$scene")" us "$(times_memcpy "$scene")" "$aim"
done

# 2. The whole show against libxmp alone, in rounds of one each, so that
# each show is read against the peer measured beside it: this machine's
# speed drifts over seconds, more than the figure's margin.
echo "the whole show, $repetitions rounds..." >&2
for ((i = 0; i < repetitions; ++i)); do
  peer=$("$build/bench/qb7bench" --benchmark_filter='^BM_xmpShowMusic$' 2>/dev/null |
         sed 's/\x1b\[[0-9;]*m//g' | awk '/^BM_xmpShowMusic/ { print $2 }')
  [ -n "$peer" ] || { echo "qb7bench gave no figure for libxmp alone" >&2; exit 1; }
  shown=$(cd "$run" && wall_cpu_of env PC_DISPLAY=none PC_CLOCK=virtual ./qb7inv -l3)
  echo "$peer $shown"
done >"$work/show.txt"
peer_ms=$(awk '{ print $1 }' "$work/show.txt" | median)
show_s=$(awk '{ print $2 }' "$work/show.txt" | median)
show_cpu_s=$(awk '{ print $3 }' "$work/show.txt" | median)
row "libxmp alone rendering the show's music (order 0 to 31)" "$peer_ms" ms "" ""
row "whole show headless, virtual clock, wall time / libxmp alone" "$show_s" s \
  "$(awk '{ print $2 * 1000 / $1 }' "$work/show.txt" | median | xargs printf '%.2f')" "<= 1.5x"
row "whole show headless, virtual clock, CPU time / libxmp alone" "$show_cpu_s" s \
  "$(awk '{ print $3 * 1000 / $1 }' "$work/show.txt" | median | xargs printf '%.2f')" ""

# 3. The reader, in rounds: each round times every command in turn
# (hyperfine, three runs each), so that a round's figures come from the same
# stretch of time; each figure is the median over the rounds.
echo "telvaro, $repetitions rounds..." >&2
mkdir -p "$work/one" "$work/plain" "$work/real"
printf 'Borvint Party 7\r\n' >"$work/one/qb7_eng.txt"
line='{yellow}Borvint Party 7{white}: the party place, the dates, the compos and the prizes, line after line.'
awk -v l="$line" 'BEGIN { while (n < 10000000) { printf "%s\r\n", l; n += length(l) + 2 } }' >"$work/plain/qb7_eng.txt"
size=$(stat -c %s "$run/qb7_eng.txt")
for ((n = 0; n < 10000000; n += size)); do cat "$run/qb7_eng.txt"; done >"$work/real/qb7_eng.txt"
# The language key and then Esc, both by script: Esc piped or scripted
# before the menu has its key would be taken by the menu.
export PC_DISPLAY=none PC_CLOCK=virtual PC_KEYS="0:4 0.2:esc"
# timed FOLDER COMMAND...: "WALL CPU" seconds of the command run in FOLDER,
# the median wall time and the mean CPU time (user + system) of three runs.
timed() {
  local folder=$1
  shift
  (cd "$folder" && hyperfine -N --runs 3 --warmup 1 --style none --export-csv "$work/timed.csv" \
     "$(printf '%q ' "$@")" >/dev/null 2>"$work/timed.err") || { cat "$work/timed.err" >&2; exit 1; }
  awk -F, 'NR == 2 { printf "%s %.9f\n", $4, $5 + $6 }' "$work/timed.csv"
}
# A round's line: WALL CPU of each command, in this order.
for ((i = 0; i < repetitions; ++i)); do
  one=$(timed "$work/one" "$run/telvaro")
  plain=$(timed "$work/plain" "$run/telvaro")
  real=$(timed "$work/real" "$run/telvaro")
  wc_plain=$(timed "$work" wc -l plain/qb7_eng.txt)
  wc_real=$(timed "$work" wc -l real/qb7_eng.txt)
  true_s=$(timed "$work" /bin/true)
  echo "$one $plain $real $wc_plain $wc_real $true_s"
done >"$work/reader.txt"
unset PC_DISPLAY PC_CLOCK PC_KEYS
# over_rounds EXPRESSION [FORMAT]: the median over the rounds of an awk
# expression of a round's columns: $1 $2 the one-line file's wall and CPU,
# $3 $4 the plain lines', $5 $6 qb7_eng.txt's, $7 $8 wc -l on the plain
# lines, $9 $10 on qb7_eng.txt, $11 $12 /bin/true.
over_rounds() { awk "{ print $1 }" "$work/reader.txt" | median | xargs printf "${2:-%.2f}"; }
row "telvaro's cost of a 10 MB file of qb7_eng.txt / wc -l on it" "$(over_rounds '$5 - $1' %.6f)" s \
  "$(over_rounds '($5 - $1) / $9')" "<= 3x"
row "  the same in CPU time (user + system)" "$(over_rounds '$6 - $2' %.6f)" s "$(over_rounds '($6 - $2) / $10')" ""
row "telvaro's cost of a 10 MB file of long plain lines / wc -l" "$(over_rounds '$3 - $1' %.6f)" s \
  "$(over_rounds '($3 - $1) / $7')" "<= 3x"
row "telvaro's start to its first screen (one line) / /bin/true" "$(over_rounds '$1' %.6f)" s \
  "$(over_rounds '$1 / $11')" "<= 5x"
row "  the same in CPU time (user + system)" "$(over_rounds '$2' %.6f)" s "$(over_rounds '$2 / $12')" ""

# 4. The window in real time under Xvfb: the process's CPU in each scene.
# The scenes start at these music positions; a picture taken at each
# (PC_SHOT) tells when the show got there.
starts=(0:0 1:0 3:0 4:0 12:0 13:0 21:0 30:0 31:0)
# window NAME CARD AIM [OPTIONS...]: sets average, the share over the show.
window() {
  local name=$1 card=$2 aim=$3
  shift 3
  local dump="$work/window-$name"
  mkdir -p "$dump"
  local items="${starts[*]:1}"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dump/display" 2>/dev/null &
  pids+=($!)
  local xvfb=$!
  for ((i = 0; i < 50; ++i)); do
    [ -s "$dump/display" ] && break
    sleep 0.1
  done
  (cd "$run" && DISPLAY=":$(cat "$dump/display")" PC_DISPLAY=sdl PC_CARD="$card" PC_DUMP="$dump" \
     PC_SHOT="$items" SDL_AUDIODRIVER=dummy exec ./qb7inv -l3 "$@" >/dev/null 2>&1) &
  local pid=$!
  pids+=("$pid")
  # Scene 8 ends at order 31, or after the length of its one order (the
  # show may end before a picture at 31:0 is taken).
  local scene=0 last_cpu=0 last_wall=0 started="" held=""
  local -a cpu wall
  while [ "$scene" -lt 8 ] && [ -r "/proc/$pid/stat" ]; do
    local now cpu_now
    now=$(date +%s%N)
    cpu_now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    local at=0
    for ((k = 1; k < ${#starts[@]}; ++k)); do
      [ -e "$dump/shot-${starts[k]/:/-}.png" ] && at=$k
    done
    if [ -z "$started" ]; then
      started=1 last_wall=$now last_cpu=$cpu_now
    fi
    cpu[scene]=$(( ${cpu[scene]:-0} + cpu_now - last_cpu ))
    wall[scene]=$(( ${wall[scene]:-0} + now - last_wall ))
    last_wall=$now last_cpu=$cpu_now scene=$at
    if [ "$scene" -eq 7 ]; then
      held=${held:-$now}
      [ $(( now - held )) -lt 7000000000 ] || scene=8
    fi
    sleep 0.5
  done
  kill "$pid" "$xvfb" 2>/dev/null || true
  wait "$pid" "$xvfb" 2>/dev/null || true
  local total_cpu=0 total_wall=0 worst=0
  for ((k = 0; k < 8; ++k)); do
    row "window, $name: share of a core in scene $((k + 1))" \
      "$(share "${cpu[k]:-0}" "${wall[k]:-0}")" "%" "" "<= 15%"
    total_cpu=$(( total_cpu + ${cpu[k]:-0} )) total_wall=$(( total_wall + ${wall[k]:-0} ))
  done
  average=$(share "$total_cpu" "$total_wall")
  row "window, $name: share of a core on average" "$average" "%" "" "$aim"
}
if [ "$quick" -eq 0 ] && command -v Xvfb >/dev/null; then
  echo "the show in a window under Xvfb, twice, about four minutes each..." >&2
  window default default "<= 10%"
  window vga640bank vga640bank "<= $(calc "$average + 5")% (the default card + 5)" -e
fi

printf '%-58s %12s %-3s %9s  %s\n' "figure" "median" "" "ratio" "aim"
printf '%s\n' "${rows[@]}"
