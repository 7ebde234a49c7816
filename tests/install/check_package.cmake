# cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DJAVA_HOME=<jdk> -DSOURCE_DIR=<tests/install>
#       -DROWS=<rows> -DCOLS=<cols> -DSNAPSHOT=<true|false> -P check_package.cmake
# Makes the Debian package with cpack, unpacks it with dpkg-deb -x into a
# scratch folder (no root, nothing installed on the machine), checks the
# RUNPATHs of every library in it and in its jar, and runs a Java
# program from there: once with the package's library folder on
# java.library.path (that library, finding the stand-ins in its private
# folder, must be the one loaded), once with the package's jar alone; and a
# program's own one-class stereo.brimlet with the package's library alone.
file(REMOVE_RECURSE ${WORK_DIR})
# In a sanitized build only the JVMs get the sanitizer runtime: cpack and
# dpkg-deb are not built with it (cpack hangs with it preloaded).
set(plain ${CMAKE_COMMAND} -E env --unset=LD_PRELOAD --unset=DESTDIR)
execute_process(COMMAND ${plain}
    cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/package
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "package: ([^\n]+\\.deb) generated")
  message(FATAL_ERROR "cpack failed (${status}):\n${out}")
endif()
set(deb ${CMAKE_MATCH_1})
set(root ${WORK_DIR}/root)
execute_process(COMMAND ${plain} dpkg-deb -x ${deb} ${root} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${plain} dpkg-deb -f ${deb} Package Version OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "${deb}:\n${fields}")

set(jar ${root}/usr/share/java/stereo-brimlet.jar)
foreach(expected
    ${jar}
    ${root}/usr/lib/libstereo_brimlet.so
    ${root}/usr/lib/stereo_brimlet/libPGRFlyCapture.so
    ${root}/usr/lib/stereo_brimlet/libtriclops.so
    ${root}/usr/lib/cmake/stereo_brimlet/stereo_brimletConfig.cmake
    ${root}/usr/share/doc/stereo-brimlet/README.md
    ${root}/usr/share/doc/stereo-brimlet/copyright)
  if(NOT EXISTS ${expected})
    message(FATAL_ERROR "the package lacks ${expected}")
  endif()
endforeach()
# One documentation folder, named after the package as Debian has it.
if(EXISTS ${root}/usr/share/doc/stereo_brimlet)
  message(FATAL_ERROR "the package has a second documentation folder, /usr/share/doc/stereo_brimlet")
endif()
if(EXISTS ${root}/usr/lib/libPGRFlyCapture.so OR EXISTS ${root}/usr/lib/libtriclops.so)
  message(FATAL_ERROR "the package puts a stand-in into /usr/lib")
endif()

# Every library of the package and of its jar: no RUNPATH into the build.
include(${CMAKE_CURRENT_LIST_DIR}/check_runpaths.cmake)
check_runpaths(${root} ${WORK_DIR}/runpaths)

file(MAKE_DIRECTORY ${WORK_DIR}/app)
execute_process(COMMAND ${JAVA_HOME}/bin/javac -cp ${jar} -d ${WORK_DIR}/app ${SOURCE_DIR}/consumer/Consumer.java
  COMMAND_ERROR_IS_FATAL ANY)

include(${CMAKE_CURRENT_LIST_DIR}/run_consumer.cmake)
set(program -cp ${jar}:${WORK_DIR}/app Consumer ${ROWS} ${COLS})

run_consumer(${root}/usr/lib -Djava.library.path=${root}/usr/lib ${program})
run_consumer(${WORK_DIR}/home/.cache/stereo_brimlet ${program})

execute_process(COMMAND bash ${SOURCE_DIR}/one_class_caller.sh ${JAVA_HOME} ${root}/usr/lib ${ROWS} ${COLS} ${SNAPSHOT}
    ${WORK_DIR}/one-class-caller
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the one-class caller failed with the package's library (${status}):\n${out}")
endif()
message(STATUS "${out}")
