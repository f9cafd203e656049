# Highway's run-time part, linked in statically: hwy_runtime, the choice of
# target that HWY_DYNAMIC_DISPATCH asks (targets.cc, with the per-target
# vector sizes it checks, per_target.cc) and hwy::Abort.  Debian's
# libhwy.so.1 costs every start of a program 3.3 ms: a static initializer of
# its timer code (nanobenchmark.cc) reads the clock 65,536 times when the
# library is loaded, and nothing here uses that code.
#
# Debian ships no static library, so these sources are built from Debian's
# own source package of the version its libhwy-dev holds: their headers
# (the system's, which Debian's patches touch) with the upstream tarball's
# .cc files (which they do not).  The tarball is checked against the hash
# that Debian's signed source index gives for highway 1.0.3-3+deb12u1 and
# is kept in QB7_DOWNLOAD_DIR, which every build folder of the checkout
# shares: it is downloaded once, and a copy put there by hand (for a
# machine with no network) is held to the same hash.
set(QB7_HWY_VERSION 1.0.3)
pkg_check_modules(HWY QUIET libhwy=${QB7_HWY_VERSION})
if(NOT HWY_FOUND)
  message(FATAL_ERROR "Highway ${QB7_HWY_VERSION} is needed (Debian's libhwy-dev): its run-time part is "
                      "built from that version's source, which must match the headers")
endif()

set(QB7_DOWNLOAD_DIR ${CMAKE_SOURCE_DIR}/build/downloads CACHE PATH
    "Where the sources the build downloads are kept, shared by the build folders")
include(FetchContent)
FetchContent_Declare(highway_source
  URL http://deb.debian.org/debian/pool/main/h/highway/highway_${QB7_HWY_VERSION}.orig.tar.gz
  URL_HASH SHA256=566fc77315878473d9a6bd815f7de78c73734acdcb745c3dde8579560ac5440e
  DOWNLOAD_DIR ${QB7_DOWNLOAD_DIR})
FetchContent_GetProperties(highway_source)
if(NOT highway_source_POPULATED)
  # Only populated: the tarball's own CMakeLists.txt builds all of Highway.
  FetchContent_Populate(highway_source)
endif()

add_library(hwy_runtime STATIC ${highway_source_SOURCE_DIR}/hwy/targets.cc
                               ${highway_source_SOURCE_DIR}/hwy/per_target.cc)
# The .cc files include "hwy/..." and find the system's headers first; the
# tarball's folder comes after them, for per_target.cc, which includes
# itself once per target.  They are linked into the recorder module too,
# where they stay its own.
target_include_directories(hwy_runtime SYSTEM PUBLIC ${HWY_INCLUDE_DIRS})
target_compile_options(hwy_runtime PRIVATE -idirafter ${highway_source_SOURCE_DIR})
set_target_properties(hwy_runtime PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)
