#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite.
# The window tests run an X server of their own; the installation tests
# render manual pages, check the desktop entry and build the Debian package;
# the web edition's tests run Debian's chromium on the site that web.sh
# builds from this build, and axe-core from npm on its pages.
extra_packages=(xvfb groff man-db desktop-file-utils dpkg-dev chromium chromium-driver python3-selenium)
# Node.js from elsewhere than Debian (NodeSource's) brings its own npm, which
# Debian's npm package would conflict with.
command -v npm >/dev/null || extra_packages+=(npm)
# This build's suite runs every test: a web site missing here is a failure,
# not a skip.
configure_args=(-DQB7_TEST_BUILD=ON)
source "$(dirname "$0")/scripts/setup.sh" asan Asan
QB7_NATIVE="$build" "$top/web.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
