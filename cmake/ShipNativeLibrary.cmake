# cmake -DFROM=<built library> -DTO=<shipped copy> -P ShipNativeLibrary.cmake
# Copies a library as it is to be shipped: a RUNPATH that the build gave it
# (into the build tree, padded with empty entries, which the dynamic loader
# reads as the current folder) becomes $ORIGIN, the folder the copy travels
# in with its dependencies; a library without one keeps none.
file(COPY_FILE ${FROM} ${TO})
file(READ_ELF ${TO} RUNPATH runpath RPATH rpath)
if(runpath OR rpath)
  file(RPATH_SET FILE ${TO} NEW_RPATH "$ORIGIN")
endif()
