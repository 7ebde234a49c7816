# cmake -DLIBRARY=<libstereo_brimlet.so> -DSNAPSHOT=<ON|OFF> [-DMACHINE=<machine>] -P check_library_symbols.cmake
# MACHINE (readelf's name for it, such as AArch64) also checks the library's
# machine, and reads its symbols with readelf, which knows every target.
# The JNI entry points, and nothing else, sorted.
set(expectedExports
  JNI_OnLoad
  Java_stereo_BlobFinder_nativeBytes
  Java_stereo_BlobFinder_nativeClose
  Java_stereo_BlobFinder_nativeFind
  Java_stereo_BlobFinder_nativeOpen
  Java_stereo_BrimletLibrary_nativeDescribe
  Java_stereo_StereoCamera_nativeCancel
  Java_stereo_StereoCamera_nativeClose
  Java_stereo_StereoCamera_nativeClosePlayback
  Java_stereo_StereoCamera_nativeGrabInto
  Java_stereo_StereoCamera_nativeGrabStepLabel
  Java_stereo_StereoCamera_nativeNoFrameText
  Java_stereo_StereoCamera_nativeOpen
  Java_stereo_StereoCamera_nativeOpenRecording
  Java_stereo_StereoCamera_nativePlaybackChannels
  Java_stereo_StereoCamera_nativePlaybackGrabInto
  Java_stereo_StereoCamera_nativePlaybackRightViewInto
  Java_stereo_StereoCamera_nativePlaybackStamp
  Java_stereo_StereoCamera_nativeRecordingCounts
  Java_stereo_StereoCamera_nativeRightViewInto
  Java_stereo_StereoCamera_nativeStartRecording
  Java_stereo_StereoCamera_nativeStopRecording
  Java_stereo_StereoMatcher_nativeBytes
  Java_stereo_StereoMatcher_nativeClose
  Java_stereo_StereoMatcher_nativeMatch
  Java_stereo_StereoMatcher_nativeOpen
  Java_stereo_brimlet_cppGrabImage)

if(DEFINED MACHINE)
  find_program(READELF readelf REQUIRED)
  execute_process(COMMAND ${READELF} -h ${LIBRARY} OUTPUT_VARIABLE header COMMAND_ERROR_IS_FATAL ANY)
  if(NOT header MATCHES "Machine: +${MACHINE}\n")
    string(REGEX MATCH "Machine: +[^\n]*" found "${header}")
    message(FATAL_ERROR "${LIBRARY} should be built for ${MACHINE}, not: ${found}")
  endif()
  execute_process(COMMAND ${READELF} --dyn-syms --wide ${LIBRARY} OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
  # Num: Value Size Type Bind Vis Ndx Name; a defined global or weak symbol
  # of default or protected visibility is exported.
  string(REGEX MATCHALL "[0-9]+: [0-9a-f]+ +[0-9a-fx]+ [A-Z_]+ +(GLOBAL|WEAK) +(DEFAULT|PROTECTED) +([0-9]+|ABS) [^\n]+"
    exports "${table}")
  set(names "")
  foreach(line IN LISTS exports)
    string(REGEX REPLACE "^.* ([0-9]+|ABS) " "" name "${line}")
    string(REGEX REPLACE "@.*" "" name "${name}")
    list(APPEND names "${name}")
  endforeach()
  string(REGEX MATCHALL " UND [^\n]+" undefined "${table}")
else()
  find_program(NM nm REQUIRED)
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE defined COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)

  string(REGEX MATCHALL "[0-9a-f]+ [TDBRVWiu] [^\n]+" exports "${defined}")
  set(names "")
  foreach(line IN LISTS exports)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
endif()
list(SORT names)
if(NOT names STREQUAL expectedExports)
  message(FATAL_ERROR "exported symbols should be the JNI entry points alone (${expectedExports}), not: ${names}")
endif()

string(FIND "${undefined}" "triclopsSavePackedColorImage" save)
if(SNAPSHOT AND save EQUAL -1)
  message(FATAL_ERROR "variant A should save snapshots but does not reference triclopsSavePackedColorImage")
elseif(NOT SNAPSHOT AND NOT save EQUAL -1)
  message(FATAL_ERROR "variant B must carry no snapshot code but references triclopsSavePackedColorImage")
endif()
# A static with a destructor registers it with __cxa_atexit; exit(), which a
# failing one-shot call ends the process with, would run it while other
# threads may still use the object.
string(FIND "${undefined}" "__cxa_atexit" atexit)
if(NOT atexit EQUAL -1)
  message(FATAL_ERROR "the library registers a destructor to run at exit (a namespace or function-static "
    "object with a destructor; nm -C the objects for __cxa_atexit to find it)")
endif()
message(STATUS "exports: ${names}; snapshot save referenced: ${SNAPSHOT}")
