# cmake -DLICENSE=<LICENSE> -DJARS=<jar>;... -DPOM=<pom> -DCPACK_CONFIG=<CPackConfig.cmake>
#       -DWORK_DIR=<scratch> -P check_license.cmake
# The Apache License 2.0 goes wherever the library goes: every jar's
# META-INF/LICENSE is the LICENSE file, the POM names Apache-2.0, and the
# Debian package's copyright file names it with the whole text.
file(REMOVE_RECURSE ${WORK_DIR})
file(READ ${LICENSE} license)
if(NOT license MATCHES "Apache License\n +Version 2.0, January 2004" OR NOT license MATCHES "END OF TERMS AND CONDITIONS")
  message(FATAL_ERROR "${LICENSE} is not the whole Apache License 2.0")
endif()

foreach(jar IN LISTS JARS)
  get_filename_component(name ${jar} NAME)
  set(unpacked ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${jar} META-INF/LICENSE
    WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT EXISTS ${unpacked}/META-INF/LICENSE)
    message(FATAL_ERROR "${jar} has no META-INF/LICENSE")
  endif()
  file(READ ${unpacked}/META-INF/LICENSE carried)
  if(NOT carried STREQUAL license)
    message(FATAL_ERROR "${jar}: META-INF/LICENSE is not the LICENSE file")
  endif()
  message(STATUS "ok: ${name} carries META-INF/LICENSE")
endforeach()

file(READ ${POM} pom)
if(NOT pom MATCHES "<licenses>[ \n]*<license>[ \n]*<name>Apache-2.0</name>")
  message(FATAL_ERROR "${POM} names no Apache-2.0 license")
endif()
message(STATUS "ok: the POM names Apache-2.0")

# In a sanitized build cpack would run with the sanitizer runtime preloaded.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_PRELOAD --unset=DESTDIR
    cpack -G DEB --config ${CPACK_CONFIG} -B ${WORK_DIR}/package
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "package: ([^\n]+\\.deb) generated")
  message(FATAL_ERROR "cpack failed (${status}):\n${out}")
endif()
set(deb ${CMAKE_MATCH_1})
execute_process(COMMAND dpkg-deb -x ${deb} ${WORK_DIR}/root COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb -f ${deb} Package OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(copyrightFile ${WORK_DIR}/root/usr/share/doc/${package}/copyright)
if(NOT EXISTS ${copyrightFile})
  message(FATAL_ERROR "the package has no /usr/share/doc/${package}/copyright")
endif()
file(READ ${copyrightFile} copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    OR NOT copyright MATCHES "\nFiles: \\*\nCopyright: [^\n]+\nLicense: Apache-2.0\n")
  message(FATAL_ERROR "${copyrightFile} does not give Apache-2.0 for all files:\n${copyright}")
endif()
# The stand-alone License paragraph, its text undone from the format's
# indentation, is the LICENSE file (blank lines aside).
if(NOT copyright MATCHES "\n\nLicense: Apache-2.0\n(.*)$")
  message(FATAL_ERROR "${copyrightFile} has no License paragraph with the text")
endif()
string(REGEX REPLACE "\n \\.\n" "\n\n" text "\n${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n \\.\n" "\n\n" text "${text}")
string(REPLACE "\n " "\n" text "${text}")
string(REGEX REPLACE "[ \t]*\n[ \t\n]*" "\n" text "${text}")
string(REGEX REPLACE "[ \t]*\n[ \t\n]*" "\n" expected "\n${license}")
string(STRIP "${text}" text)
string(STRIP "${expected}" expected)
if(NOT text STREQUAL expected)
  message(FATAL_ERROR "the license text in ${copyrightFile} is not the LICENSE file")
endif()
message(STATUS "ok: ${package}'s copyright file gives Apache-2.0 with the LICENSE text")
