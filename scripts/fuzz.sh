#!/usr/bin/env bash
# Runs the fuzz targets of fuzz/ (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang into build/fuzz).
#
# Usage: scripts/fuzz.sh --list                 the targets' names, one a line
#        scripts/fuzz.sh TARGET SECONDS         builds what it needs, runs TARGET
#        scripts/fuzz.sh --all SECONDS [JOBS]   every target, JOBS at a time
#
# Exit status 0 when nothing was found.  A crash, leak, timeout, running out
# of memory or a sanitizer report ends with status 1 and the reproducer's
# path; `build/fuzz/fuzz/fuzz_TARGET FILE` runs it again.  Inputs that found
# new paths are kept in build/fuzz/corpus/TARGET for the next run;
# reproducers go to build/fuzz/findings/TARGET.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

targets() { sed -n 's/^qb7_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$top/fuzz/CMakeLists.txt"; }

usage() {
  sed -n 's/^# Usage: /usage: /p; s/^#        /       /p' "$0" >&2
  exit 2
}

[ $# -ge 1 ] || usage
if [ "$1" = "--list" ]; then
  targets
  exit 0
fi

if [ "$1" = "--all" ]; then
  [ $# -ge 2 ] && [ $# -le 3 ] || usage
  seconds=$2
  jobs=${3:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
  [[ "$jobs" =~ ^[1-9][0-9]*$ ]] || usage
  run_list=($(targets))
else
  [ $# -eq 2 ] || usage
  targets | grep -qx "$1" || { echo "fuzz.sh: no target '$1'; scripts/fuzz.sh --list names them" >&2; exit 2; }
  seconds=$2
  jobs=1
  run_list=("$1")
fi
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage  # 0 would be no limit to libFuzzer

# clang and its libFuzzer runtime are needed here only.
extra_packages=(clang libclang-rt-dev)
configure_args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
build_target=fuzzers
source "$top/scripts/setup.sh" fuzz Fuzz >&2

# One target for `seconds`; its libFuzzer output goes to logs/TARGET.log.
fuzz_one() {
  local name=$1
  local corpus="$build/corpus/$name" findings="$build/findings/$name" log="$build/logs/$name.log"
  mkdir -p "$corpus" "$findings" "$build/logs"
  local status=0
  # Standard output is the program's own console (-close_fd_mask=1); the
  # reports are on standard error.
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=1 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/fuzz/seeds/$name" \
    >"$log" 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    local runs rate coverage
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
    echo "fuzz $name: nothing found in $seconds s: $runs runs, $rate a second, $coverage"
    return 0
  fi
  echo "fuzz $name: FAILED (status $status); the end of $log:"
  grep -v '^#[0-9]' "$log" | tail -40
  local reproducer
  reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
  echo "fuzz $name: reproducer: ${reproducer:-none written (see $log)}"
  return 1
}

failed=0
running=0
for name in "${run_list[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
