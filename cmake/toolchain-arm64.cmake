# Cross build for 64-bit ARM on Debian's multiarch: the cross compilers of
# crossbuild-essential-arm64, the :arm64 development packages under
# /usr/lib/aarch64-linux-gnu, and qemu-user-static to run what the build
# makes (the tools that draw the data, the tests).  scripts/cross.sh arm64
# installs all of it and uses this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")
# The emulator finds the arm64 loader and libraries where multiarch puts
# them, under / itself.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
# What CPack would otherwise ask of this machine's dpkg.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
