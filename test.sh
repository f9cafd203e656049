#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite.
# The window tests run an X server of their own; the installation tests
# render manual pages, check the desktop entry and build the Debian package.
extra_packages=(xvfb groff man-db desktop-file-utils dpkg-dev)
source "$(dirname "$0")/scripts/setup.sh" asan Asan
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
