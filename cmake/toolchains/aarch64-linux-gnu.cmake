# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu, libc6-dev-arm64-cross; scripts/test-arm64.sh
# installs them).  The tests run under user-mode emulation (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(brimletCrossRoot /usr/aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and packages only from the target's root.  Headers may also come
# from this machine: jni.h of the JDK here is the same for every Linux target
# (the library needs nothing else of a JDK, and no JVM of the target exists
# here to link).
set(CMAKE_FIND_ROOT_PATH ${brimletCrossRoot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)

# ctest, and gtest_discover_tests when listing tests, run the target's
# programs through the emulator, which finds the target's loader and C++
# runtime under -L.
find_program(BRIMLET_QEMU_AARCH64 qemu-aarch64 DOC "User-mode emulator that runs the cross-built tests")
if(BRIMLET_QEMU_AARCH64)
  # The cross root's own libraries first: where Debian's arm64 packages are
  # installed too (multiarch, for zstd), qemu would otherwise give the cross
  # root's loader the host's /lib/aarch64-linux-gnu/libc.so.6, another
  # build of glibc, and threaded tests hang.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRIMLET_QEMU_AARCH64} -L ${brimletCrossRoot}
    -E LD_LIBRARY_PATH=${brimletCrossRoot}/lib)
endif()

# GoogleTest has no package for the target: build it from Debian's sources
# (googletest, /usr/src/googletest) as part of this build.
set(CMAKE_PROJECT_stereo_brimlet_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../CrossGoogleTest.cmake)
