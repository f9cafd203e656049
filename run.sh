#!/usr/bin/env bash
# Builds the programs and runs the intro in the run folder with the given
# options: ./run.sh -l3
source "$(dirname "$0")/scripts/setup.sh" release RelWithDebInfo >&2
cd "$build/run"
exec ./qb7inv "$@"
