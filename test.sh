#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite.
# The window tests run an X server of their own.
extra_packages=(xvfb)
source "$(dirname "$0")/scripts/setup.sh" asan Asan
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
