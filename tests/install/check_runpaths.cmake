# check_runpaths(<folder> <scratch>): every shared library shipped in folder,
# on its own or inside a jar there, may name library folders only relative
# to itself ($ORIGIN...): no path into the build tree, no empty entry (which
# the dynamic loader reads as the current folder).  The folder is an install
# tree or an unpacked package, so it is searched as it was shipped.
find_program(READELF readelf REQUIRED)

function(check_runpaths folder scratch)
  file(GLOB_RECURSE libraries LIST_DIRECTORIES false "${folder}/*.so" "${folder}/*.so.*")
  file(GLOB_RECURSE jars LIST_DIRECTORIES false "${folder}/*.jar")
  foreach(jar IN LISTS jars)
    if(IS_SYMLINK ${jar})
      continue()
    endif()
    cmake_path(GET jar FILENAME jarName)
    set(unpacked ${scratch}/${jarName})
    file(REMOVE_RECURSE ${unpacked})
    file(MAKE_DIRECTORY ${unpacked})
    # Unpacked without a sanitizer runtime the test may preload: cmake's
    # archive code hangs with it.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_PRELOAD ${CMAKE_COMMAND} -E tar xf ${jar}
      WORKING_DIRECTORY ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE jarLibraries LIST_DIRECTORIES false "${unpacked}/native/*.so")
    list(APPEND libraries ${jarLibraries})
  endforeach()
  set(checked 0)
  foreach(library IN LISTS libraries)
    if(IS_SYMLINK ${library})
      continue()
    endif()
    execute_process(COMMAND ${READELF} -d --wide ${library} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" value "${entry}")
      # Split by hand: an empty entry must stay an entry.
      string(REPLACE ":" ";" paths "x${value}x")
      foreach(path IN LISTS paths)
        string(REGEX REPLACE "^x|x$" "" path "${path}")
        if(NOT path MATCHES "^\\$(ORIGIN|\\{ORIGIN\\})(/|$)")
          message(FATAL_ERROR "${library} names \"${path}\" in ${entry}; a shipped library may name only "
            "folders relative to itself ($ORIGIN), no path of the build and no empty entry")
        endif()
      endforeach()
    endforeach()
    math(EXPR checked "${checked} + 1")
  endforeach()
  if(checked LESS 3)
    message(FATAL_ERROR "found only ${checked} shared libraries in ${folder}: ${libraries}")
  endif()
  message(STATUS "RUNPATHs of ${checked} shipped libraries in ${folder}: \$ORIGIN-relative or none")
endfunction()
