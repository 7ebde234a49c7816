# GoogleTest for a cross build, compiled from Debian's sources by this build's
# compiler (no download), standing in for find_package(GTest).
include(FetchContent)
set(BRIMLET_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources built for the target of a cross build (Debian package googletest)")
if(NOT EXISTS ${BRIMLET_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${BRIMLET_GOOGLETEST_SOURCE_DIR}: install Debian's googletest "
    "package or point BRIMLET_GOOGLETEST_SOURCE_DIR at a GoogleTest source tree")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "")
set(INSTALL_GTEST OFF CACHE BOOL "")
FetchContent_Declare(GTest SOURCE_DIR ${BRIMLET_GOOGLETEST_SOURCE_DIR} OVERRIDE_FIND_PACKAGE)
FetchContent_MakeAvailable(GTest)
