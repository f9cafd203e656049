#!/usr/bin/env bash
# Builds the programs and their data (not the tests: ./test.sh builds
# everything) and runs the intro in the run folder with the given options:
# ./run.sh -l3
build_target=programs
source "$(dirname "$0")/scripts/setup.sh" release RelWithDebInfo >&2
cd "$build/run"
exec ./qb7inv "$@"
