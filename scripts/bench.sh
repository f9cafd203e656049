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
# With --against BUILD (the release build folder of another checkout, e.g.
# a worktree of an earlier commit) every figure is measured for both
# builds in the same run, side by side: each round runs the one and then
# the other, their order alternating from round to round, so that both
# meet the same stretches of this machine's speed; the table then gives
# both columns, and every other benchmark both programs have.  --cpus LIST
# runs everything pinned to those processors (taskset), e.g. idle ones of a
# shared machine.
#
# Usage: scripts/bench.sh [--quick] [--repetitions N] [--against BUILD] [--cpus LIST]
#        (N default 5)
set -euo pipefail

quick=0
repetitions=5
against=""
cpus=""
usage="usage: $0 [--quick] [--repetitions N] [--against BUILD] [--cpus LIST]"
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --repetitions) repetitions=${2:?$usage}; shift ;;
    --against) against=${2:?$usage}; shift ;;
    --cpus) cpus=${2:?$usage}; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
[[ "$repetitions" =~ ^[1-9][0-9]*$ ]] || { echo "$0: --repetitions takes a whole number above 0, not '$repetitions'" >&2; exit 2; }

top=$(cd "$(dirname "$0")/.." && pwd)
extra_packages=(hyperfine)
source "$top/scripts/setup.sh" release RelWithDebInfo >&2
# The builds measured, the other first: folders, and the commit each was
# built from for the table's heading.
builds=("$build")
if [ -n "$against" ]; then
  [ -f "$against/CMakeCache.txt" ] || { echo "$0: $against is no configured build folder (no CMakeCache.txt)" >&2; exit 2; }
  against=$(cd "$against" && pwd)
  [ "$against" != "$build" ] || { echo "$0: --against names this build itself" >&2; exit 2; }
  echo "building $against..." >&2
  cmake --build "$against" -j "$(nproc)" >&2
  builds=("$against" "$build")
fi
names=()
for b in "${builds[@]}"; do
  source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$b/CMakeCache.txt")
  names+=("$(git -C "$source_dir" describe --always --dirty 2>/dev/null || echo "$b")")
done
count=${#builds[@]}
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The builds' indices in round $1's order: each round turns the order
# round, so that neither build always runs first.
order() {
  local k
  for ((k = 0; k < count; ++k)); do echo $(( (k + $1) % count )); done
}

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
# row WHAT UNIT AIM MEDIAN RATIO [MEDIAN RATIO...]: a figure, its median
# and ratio for each build; fields apart by tabs.
row() {
  local line="$1"$'\t'"$2"$'\t'"$3"
  shift 3
  while [ $# -gt 0 ]; do line+=$'\t'"$1"$'\t'"$2"; shift 2; done
  rows+=("$line")
}
# calc EXPRESSION: the value, in awk's arithmetic.
calc() { awk "BEGIN { printf \"%.6g\", $1 }"; }
# share TICKS NANOSECONDS: CPU ticks over a wall time, in percent of a core.
share() { awk -v t="$1" -v n="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", (n > 0 ? t / hz * 1e9 / n * 100 : 0) }'; }

# 1. The benchmark program, in rounds of three repetitions of every
# benchmark interleaved in random order (this machine's speed drifts over
# seconds, and the memcpy is then measured across the same stretch as the
# scenes instead of before them), each build in turn.  Each figure is the
# median over the rounds of a round's median and of its ratio to the
# round's memcpy.  libxmp is left to part 2, alone in its process: here,
# after the recorder's frame benchmarks, it read a quarter slower.
echo "benchmarks, $repetitions rounds..." >&2
for ((i = 0; i < repetitions; ++i)); do
  for k in $(order "$i"); do
    "${pin[@]}" "${builds[k]}/bench/qb7bench" --benchmark_filter='-BM_wholeShow|BM_xmpShowMusic' --benchmark_repetitions=3 \
      --benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true >"$work/bench.txt" 2>&1
    # The program's ratio table: name, microseconds, times the memcpy.
    awk '/^benchmark +time \(us\)/ { on = 1; next } on && NF == 3 { print }' "$work/bench.txt" >"$work/round.txt"
    [ -s "$work/round.txt" ] || { cat "$work/bench.txt" >&2; echo "${builds[k]}/bench/qb7bench printed no table" >&2; exit 1; }
    cat "$work/round.txt" >>"$work/ratios-$k.txt"
  done
done
# bench_median K NAME COLUMN FORMAT: build K's median over the rounds of
# a benchmark's column (2 microseconds, 3 times the memcpy), "-" where it
# has no such benchmark.
bench_median() {
  awk -v n="$2" -v c="$3" '$1 == n { print $c }' "$work/ratios-$1.txt" | median |
    awk -v f="$4" '{ if ($1 == "nan") print "-"; else printf f "\n", $1 }'
}
# bench_row WHAT NAME AIM: a benchmark's row.
bench_row() {
  local what=$1 name=$2 aim=$3 cells=() k
  for ((k = 0; k < count; ++k)); do cells+=("$(bench_median "$k" "$name" 2 %.2f)" "$(bench_median "$k" "$name" 3 %.2f)"); done
  row "$what" us "$aim" "${cells[@]}"
}
shown=(BM_memcpyFrame BM_scene1TitleFadeIn BM_scene2Title BM_scene3TitleFadeOut BM_scene4ParticleField
       BM_scene5SlideFlash BM_scene6Tpar3D/flash:0 BM_scene6Tpar3D/flash:1 BM_scene7CrossfadeInfo BM_scene8Held)
bench_row "memcpy of one frame (153,600 bytes)" BM_memcpyFrame "the bound"
for scene in "${shown[@]:1}"; do
  case "$scene" in
    BM_scene6*) aim="<= 20x" ;;
    *) aim="<= 10x" ;;
  esac
  bench_row "frame of ${scene#BM_} (drawn, presented) / memcpy" "$scene" "$aim"
done
# Side by side, every other benchmark of either program by name, so that
# the forms of a loop stand together.
if [ "$count" -gt 1 ]; then
  cat "$work"/ratios-*.txt | awk '{ print $1 }' | sort -u | grep -vxF -f <(printf '%s\n' "${shown[@]}") \
    >"$work/others.txt" || true
  while read -r name; do
    bench_row "$name / memcpy" "$name" ""
  done <"$work/others.txt"
fi

# 2. The whole show against libxmp alone, in rounds of one each, so that
# each show is read against the peer measured beside it: this machine's
# speed drifts over seconds, more than the figure's margin.
echo "the whole show, $repetitions rounds..." >&2
for ((i = 0; i < repetitions; ++i)); do
  for k in $(order "$i"); do
    peer=$("${pin[@]}" "${builds[k]}/bench/qb7bench" --benchmark_filter='^BM_xmpShowMusic$' 2>/dev/null |
           sed 's/\x1b\[[0-9;]*m//g' | awk '/^BM_xmpShowMusic/ { print $2 }')
    [ -n "$peer" ] || { echo "qb7bench gave no figure for libxmp alone" >&2; exit 1; }
    shown_s=$(cd "${builds[k]}/run" && wall_cpu_of env PC_DISPLAY=none PC_CLOCK=virtual "${pin[@]}" ./qb7inv -l3)
    echo "$peer $shown_s" >>"$work/show-$k.txt"
  done
done
# Each build's medians over its rounds of show-K.txt's $1 libxmp's
# milliseconds, $2 the show's wall and $3 CPU seconds, and of their ratios.
cells=() wall=() cpu=()
for ((k = 0; k < count; ++k)); do
  cells+=("$(awk '{ print $1 }' "$work/show-$k.txt" | median)" "")
  wall+=("$(awk '{ print $2 }' "$work/show-$k.txt" | median)"
         "$(awk '{ print $2 * 1000 / $1 }' "$work/show-$k.txt" | median | xargs printf '%.2f')")
  cpu+=("$(awk '{ print $3 }' "$work/show-$k.txt" | median)"
        "$(awk '{ print $3 * 1000 / $1 }' "$work/show-$k.txt" | median | xargs printf '%.2f')")
done
row "libxmp alone rendering the show's music (order 0 to 31)" ms "" "${cells[@]}"
row "whole show headless, virtual clock, wall time / libxmp alone" s "<= 1.5x" "${wall[@]}"
row "whole show headless, virtual clock, CPU time / libxmp alone" s "" "${cpu[@]}"

# 3. The reader, in rounds: each round times every command in turn
# (hyperfine, three runs each), so that a round's figures come from the same
# stretch of time; each figure is the median over the rounds.  Both builds
# read the same files, made from this build's qb7_eng.txt.
echo "telvaro, $repetitions rounds..." >&2
mkdir -p "$work/one" "$work/plain" "$work/real"
printf 'Borvint Party 7\r\n' >"$work/one/qb7_eng.txt"
line='{yellow}Borvint Party 7{white}: the party place, the dates, the compos and the prizes, line after line.'
awk -v l="$line" 'BEGIN { while (n < 10000000) { printf "%s\r\n", l; n += length(l) + 2 } }' >"$work/plain/qb7_eng.txt"
size=$(stat -c %s "$build/run/qb7_eng.txt")
for ((n = 0; n < 10000000; n += size)); do cat "$build/run/qb7_eng.txt"; done >"$work/real/qb7_eng.txt"
# The language key and then Esc, both by script: Esc piped or scripted
# before the menu has its key would be taken by the menu.
export PC_DISPLAY=none PC_CLOCK=virtual PC_KEYS="0:4 0.2:esc"
# timed FOLDER COMMAND...: "WALL CPU" seconds of the command run in FOLDER,
# the median wall time and the mean CPU time (user + system) of three runs.
timed() {
  local folder=$1
  shift
  (cd "$folder" && "${pin[@]}" hyperfine -N --runs 3 --warmup 1 --style none --export-csv "$work/timed.csv" \
     "$(printf '%q ' "$@")" >/dev/null 2>"$work/timed.err") || { cat "$work/timed.err" >&2; exit 1; }
  awk -F, 'NR == 2 { printf "%s %.9f\n", $4, $5 + $6 }' "$work/timed.csv"
}
# A round's line for each build: WALL CPU of each command, in this order;
# the commands but telvaro are the same for both.
for ((i = 0; i < repetitions; ++i)); do
  wc_plain=$(timed "$work" wc -l plain/qb7_eng.txt)
  wc_real=$(timed "$work" wc -l real/qb7_eng.txt)
  true_s=$(timed "$work" /bin/true)
  for k in $(order "$i"); do
    one=$(timed "$work/one" "${builds[k]}/run/telvaro")
    plain=$(timed "$work/plain" "${builds[k]}/run/telvaro")
    real=$(timed "$work/real" "${builds[k]}/run/telvaro")
    echo "$one $plain $real $wc_plain $wc_real $true_s" >>"$work/reader-$k.txt"
  done
done
unset PC_DISPLAY PC_CLOCK PC_KEYS
# reader_row WHAT FIGURE RATIO [AIM]: for each build the median over the
# rounds of two awk expressions of a round's columns, the figure (seconds)
# and its ratio: $1 $2 the one-line file's wall and CPU, $3 $4 the plain
# lines', $5 $6 qb7_eng.txt's, $7 $8 wc -l on the plain lines, $9 $10 on
# qb7_eng.txt, $11 $12 /bin/true.
reader_row() {
  local cells=() k
  for ((k = 0; k < count; ++k)); do
    cells+=("$(awk "{ print $2 }" "$work/reader-$k.txt" | median | xargs printf %.6f)"
            "$(awk "{ print $3 }" "$work/reader-$k.txt" | median | xargs printf %.2f)")
  done
  row "$1" s "${4:-}" "${cells[@]}"
}
reader_row "telvaro's cost of a 10 MB file of qb7_eng.txt / wc -l on it" '$5 - $1' '($5 - $1) / $9' "<= 3x"
reader_row "  the same in CPU time (user + system)" '$6 - $2' '($6 - $2) / $10'
reader_row "telvaro's cost of a 10 MB file of long plain lines / wc -l" '$3 - $1' '($3 - $1) / $7' "<= 3x"
reader_row "telvaro's start to its first screen (one line) / /bin/true" '$1' '$1 / $11' "<= 5x"
reader_row "  the same in CPU time (user + system)" '$2' '$2 / $12'

# 4. The window in real time under Xvfb: the process's CPU in each scene.
# The scenes start at these music positions; a picture taken at each
# (PC_SHOT) tells when the show got there.
starts=(0:0 1:0 3:0 4:0 12:0 13:0 21:0 30:0 31:0)
# window BUILD CARD [OPTIONS...]: writes "SCENE TICKS NANOSECONDS" for
# scenes 1 to 8 of one show in BUILD's run folder to standard output.
window() {
  local run=$1/run card=$2 k
  shift 2
  local dump
  dump=$(mktemp -d "$work/window-XXXXXX")
  local items="${starts[*]:1}"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dump/display" 2>/dev/null &
  pids+=($!)
  local xvfb=$!
  for ((i = 0; i < 50; ++i)); do
    [ -s "$dump/display" ] && break
    sleep 0.1
  done
  (cd "$run" && DISPLAY=":$(cat "$dump/display")" PC_DISPLAY=sdl PC_CARD="$card" PC_DUMP="$dump" \
     PC_SHOT="$items" SDL_AUDIODRIVER=dummy exec "${pin[@]}" ./qb7inv -l3 "$@" >/dev/null 2>&1) &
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
  for ((k = 0; k < 8; ++k)); do echo "$((k + 1)) ${cpu[k]:-0} ${wall[k]:-0}"; done
}
# window_rows NAME AIM: the rows of the windows' files window-NAME-K.txt,
# each scene's share of a core and the average over the show.  An aim of
# "+5" is five points over each build's own average on the default card.
window_rows() {
  local name=$1 aim=$2 k scene cells=() limits=()
  for scene in 1 2 3 4 5 6 7 8; do
    cells=()
    for ((k = 0; k < count; ++k)); do
      cells+=("$(share $(awk -v s="$scene" '$1 == s { print $2, $3 }' "$work/window-$name-$k.txt"))" "")
    done
    row "window, $name: share of a core in scene $scene" "%" "<= 15%" "${cells[@]}"
  done
  cells=()
  for ((k = 0; k < count; ++k)); do
    averages[k]=$(share $(awk '{ t += $2; n += $3 } END { print t, n }' "$work/window-$name-$k.txt"))
    cells+=("${averages[k]}" "")
    [ "$aim" != +5 ] || limits+=("$(calc "${default_averages[k]} + 5")%")
  done
  if [ "$aim" = +5 ]; then
    aim="<= $(IFS=/; echo "${limits[*]}") (the default card + 5)"
  else
    default_averages=("${averages[@]}")
  fi
  row "window, $name: share of a core on average" "%" "$aim" "${cells[@]}"
}
averages=() default_averages=()
if [ "$quick" -eq 0 ] && command -v Xvfb >/dev/null; then
  echo "the show in a window under Xvfb, $((2 * count)) times, about four minutes each..." >&2
  for k in $(order 0); do window "${builds[k]}" default >"$work/window-default-$k.txt"; done
  for k in $(order 1); do window "${builds[k]}" vga640bank -e >"$work/window-vga640bank-$k.txt"; done
  window_rows default "<= 10%"
  window_rows vga640bank +5
fi

# The table: one median and ratio column pair for each build, headed by
# the commit it was built from.
{
  heading="figure"$'\t'""$'\t'"aim"
  for name in "${names[@]}"; do heading+=$'\t'"$name"$'\t'"ratio"; done
  printf '%s\n' "$heading" "${rows[@]}"
} | awk -F'\t' '{
  printf "%-60s %-3s", $1, $2
  for (i = 4; i < NF; i += 2) printf " %12s %9s", $i, $(i + 1)
  printf "  %s\n", $3
}'
if [ -n "$cpus" ]; then echo "pinned to processors $cpus; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"; fi
