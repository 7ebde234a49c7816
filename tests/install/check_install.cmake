# cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DJAVA_HOME=<jdk> -DSOURCE_DIR=<tests/install> -P check_install.cmake
# Installs the build into a fresh prefix, moves the prefix, checks that no
# library of the tree or of its jar has a RUNPATH into the build or an empty
# entry (check_runpaths.cmake), and runs a consumer project against it: once
# with the installed library on java.library.path (it must be the one
# loaded, finding the stand-ins in its private folder), once with the
# installed jar alone (it loads its own copy).  The stand-ins must stay out
# of the public lib/ folder, and the runtime component must install without
# them.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/staged
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${WORK_DIR}/staged ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer -G Ninja
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DJAVA_HOME=${JAVA_HOME}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${WORK_DIR}/consumer/run.txt runArguments)
list(POP_BACK runArguments library)
if(NOT library MATCHES "^${WORK_DIR}/prefix/")
  message(FATAL_ERROR "the package points at ${library}, outside the installed prefix")
endif()
cmake_path(GET library PARENT_PATH libDir)

foreach(standIn libPGRFlyCapture.so libtriclops.so)
  if(EXISTS ${libDir}/${standIn} OR NOT EXISTS ${libDir}/stereo_brimlet/${standIn})
    message(FATAL_ERROR "${standIn} belongs in ${libDir}/stereo_brimlet/ and nowhere else in ${libDir}")
  endif()
endforeach()

# Every library of the tree and of its jar, as moved: no RUNPATH into the build.
include(${CMAKE_CURRENT_LIST_DIR}/check_runpaths.cmake)
check_runpaths(${WORK_DIR}/prefix ${WORK_DIR}/runpaths)

include(${CMAKE_CURRENT_LIST_DIR}/run_consumer.cmake)

# The installed library, named on java.library.path, wins over the jar's copy.
run_consumer(${libDir} ${runArguments})
if(EXISTS ${WORK_DIR}/home/.cache/stereo_brimlet)
  message(FATAL_ERROR "the jar extracted its libraries although an installed one was given")
endif()
# The installed jar alone.
list(POP_FRONT runArguments libraryPath)
run_consumer(${WORK_DIR}/home/.cache/stereo_brimlet ${runArguments})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/runtime --component runtime
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(RELATIVE_PATH libSubdir ${WORK_DIR}/prefix ${libDir})
if(NOT EXISTS ${WORK_DIR}/runtime/${libSubdir}/libstereo_brimlet.so OR EXISTS ${WORK_DIR}/runtime/${libSubdir}/stereo_brimlet)
  message(FATAL_ERROR "the runtime component must hold the JNI library and no stand-in")
endif()
