# Sourced by run.sh and test.sh: installs what the build needs (Debian or
# Ubuntu packages), then configures and builds into build/$1 with build
# type $2.  A caller may set before: extra_packages (an array of more
# packages), configure_args (an array of more cmake options) and
# build_target (the targets to build instead of all, blank-separated).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsdl2-dev libasound2-dev libx11-dev libxmp-dev libavformat-dev libavcodec-dev
          libswresample-dev libavutil-dev libfreetype-dev
          libfontconfig-dev fontconfig libpng-dev googletest libgtest-dev libbenchmark-dev libhwy-dev
          unifont fonts-dejavu-core "${extra_packages[@]}")

source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
packages_install "${packages[@]}"

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build/$1"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$2" "${configure_args[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" ${build_target:+--target $build_target}
