# run_consumer(<expected library folder> <java arguments>...): runs a Java
# program that grabs a frame, in WORK_DIR with a home of its own, and checks
# that it worked with the library loaded from <expected library folder>.
function(run_consumer expectedFolder)
  # The jar's cache follows XDG_CACHE_HOME, then HOME: both are the run's own,
  # and the home exists, as a user's does.
  file(MAKE_DIRECTORY ${WORK_DIR}/home)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CACHE_HOME HOME=${WORK_DIR}/home
      ${JAVA_HOME}/bin/java -Xcheck:jni -Duser.home=${WORK_DIR}/home ${ARGN}
    WORKING_DIRECTORY ${WORK_DIR}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out MATCHES "installed stereo_brimlet gave")
    message(FATAL_ERROR "the Java program failed (${status}):\n${out}\n${err}")
  endif()
  if(NOT out MATCHES "\nloaded ${expectedFolder}/")
    message(FATAL_ERROR "the Java program did not load its library from ${expectedFolder}:\n${out}")
  endif()
  message(STATUS "${out}")
endfunction()
