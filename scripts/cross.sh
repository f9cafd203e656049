#!/usr/bin/env bash
# Builds everything for another processor with Debian's multiarch and runs
# the whole suite there under qemu: scripts/cross.sh arm64 [ctest options]
# Into build/arm64: the programs, the tools (the data they make runs through
# the emulator too), the tests, and the Debian packages qb7 and qb7-video (NAME_VERSION_arm64.deb).
# The data and the package are held to those of the x86-64 build that
# ./run.sh makes (build/release, built first): the same bytes in every file
# but the programs, the same file list.
set -euo pipefail
arch=${1:?"usage: $0 arm64 [ctest options]"}
shift
case "$arch" in
  arm64) triplet=aarch64-linux-gnu ;;
  *) echo "$0: no toolchain for '$arch' (known: arm64)" >&2; exit 2 ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/packages.sh"

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "Adding the $arch architecture to dpkg" >&2
  as_root dpkg --add-architecture "$arch"
  # The new architecture's package lists: packages_install updates only
  # when something is missing, which the :$arch packages are.
fi

# The x86-64 build first: the data and the package to compare with.
(source "$top/scripts/setup.sh" release RelWithDebInfo) >&2
native="$top/build/release"

# What the build and the installation tests run on this machine, and the
# target's libraries.
extra_packages=(crossbuild-essential-"$arch" qemu-user-static dpkg-dev xvfb groff man-db desktop-file-utils)
for p in libsdl2-dev libasound2-dev libx11-dev libxmp-dev libavformat-dev libavcodec-dev \
         libswresample-dev libavutil-dev libfreetype-dev libfontconfig-dev libpng-dev libgtest-dev libbenchmark-dev \
         libhwy-dev; do
  extra_packages+=("$p:$arch")
done
configure_args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake")
source "$top/scripts/setup.sh" "$arch" RelWithDebInfo

# file_list DEB: the package's paths, one a line.
file_list() { dpkg-deb --contents "$1" | awk '{ print $NF }' | sort; }
# is_program FILE: whether FILE is an ELF file (a program or a module).
is_program() { [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = "177ELF" ]; }

# The data: every file of the run folder but the programs, byte for byte.
status=0
(cd "$native/run" && find . -type f | sort) > "$build/native-run.list"
(cd "$build/run" && find . -type f | sort) > "$build/run.list"
if ! diff -u "$build/native-run.list" "$build/run.list"; then
  echo "The $arch run folder holds other files than $native/run" >&2
  status=1
fi
compared=0
while read -r f; do
  [ -f "$native/run/$f" ] || continue
  is_program "$build/run/$f" && continue
  compared=$((compared + 1))
  cmp "$native/run/$f" "$build/run/$f" || status=1
done < "$build/run.list"
echo "Data of the run folder: $compared files compared with $native/run"

# The suite, under the emulator.
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@") || status=1

# The packages, and the x86-64 ones beside them: the same paths, and the
# same bytes in every file that is not a program.
mkdir -p "$build/packages" "$build/packages-native"
(cd "$build" && cpack --config CPackConfig.cmake -B "$build/packages" >/dev/null)
(cd "$native" && cpack --config CPackConfig.cmake -B "$build/packages-native" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
native_arch=$(dpkg --print-architecture)
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
for package in qb7 qb7-video; do
  deb="$build/packages/${package}_${version}_$arch.deb"
  native_deb="$build/packages-native/${package}_${version}_$native_arch.deb"
  if ! diff -u <(file_list "$native_deb") <(file_list "$deb"); then
    echo "$deb holds other files than $native_deb" >&2
    status=1
  fi
  rm -rf "$unpacked"/*
  dpkg-deb --extract "$deb" "$unpacked/$arch"
  dpkg-deb --extract "$native_deb" "$unpacked/native"
  while read -r f; do
    [ -f "$unpacked/$arch/$f" ] || continue
    is_program "$unpacked/$arch/$f" && continue
    cmp "$unpacked/native/$f" "$unpacked/$arch/$f" || status=1
  done < <(cd "$unpacked/$arch" && find . -type f)
  dpkg-deb --info "$deb"
  echo "Package: $deb"
done
exit $status
