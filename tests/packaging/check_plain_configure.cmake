# cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch> -P check_plain_configure.cmake
# The README's by-hand build gives no build type; it must build Release (the
# Debian package is made from it). Only configured, with what needs no tools
# beyond the library's own switched off.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_BUILD_TYPE
    ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DBRIMLET_BUILD_JAVADOC=OFF
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the plain configure failed (${status}):\n${out}")
endif()
file(STRINGS ${WORK_DIR}/CMakeCache.txt buildType REGEX "^CMAKE_BUILD_TYPE:")
if(NOT buildType MATCHES "=Release$")
  message(FATAL_ERROR "a configure without a build type gives '${buildType}', not Release")
endif()
message(STATUS "ok: ${buildType}")
# An explicit choice stays the caller's.
execute_process(COMMAND ${CMAKE_COMMAND} -DCMAKE_BUILD_TYPE=Debug ${WORK_DIR}
  OUTPUT_QUIET ERROR_VARIABLE out RESULT_VARIABLE status)
file(STRINGS ${WORK_DIR}/CMakeCache.txt buildType REGEX "^CMAKE_BUILD_TYPE:")
if(NOT status EQUAL 0 OR NOT buildType MATCHES "=Debug$")
  message(FATAL_ERROR "-DCMAKE_BUILD_TYPE=Debug gives '${buildType}' (${status}): ${out}")
endif()
message(STATUS "ok: ${buildType} when asked for")
file(REMOVE_RECURSE ${WORK_DIR})
