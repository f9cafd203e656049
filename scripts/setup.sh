# Sourced by run.sh and test.sh: installs what the build needs (Debian or
# Ubuntu packages), then configures and builds into build/$1 with build
# type $2.  A caller may set before: extra_packages (an array of more
# packages), configure_args (an array of more cmake options) and
# build_target (one target to build instead of all).
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsdl2-dev libasound2-dev libx11-dev libxmp-dev libavformat-dev libavcodec-dev
          libswscale-dev libswresample-dev libavutil-dev libfreetype-dev
          libfontconfig-dev fontconfig libpng-dev googletest libgtest-dev libbenchmark-dev
          unifont fonts-dejavu-core "${extra_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Not root and no sudo: install these first: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
  fi
  # Through env: sudo leaves the caller's environment behind.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
fi

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build/$1"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$2" "${configure_args[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" ${build_target:+--target "$build_target"}
