# Chooses the JDK (17 or newer) for the Java class, the JNI headers and the
# Java tests, again on every configure, so that a changed JAVA_HOME is picked
# up by an existing build folder:
#   1. -DJAVA_HOME=... given to cmake (kept in the cache: the caller's choice);
#   2. the JAVA_HOME environment variable, when it names a JDK 17 or newer;
#   3. the JDK of the javac on PATH (the machine's default), when 17 or newer;
#   4. the newest JDK 17 or newer in the usual Debian and vendor folders.
# FindJava and FindJNI would take whatever they find first and keep it in the
# cache for good; here their cached results are replaced when the JDK changes.

# brimlet_jdk_version(<jdk folder> <out>): the feature version (17, 21, 25...)
# of a complete JDK (javac and jni.h present), or 0.
function(brimlet_jdk_version jdk out)
  set(version 0)
  if(EXISTS "${jdk}/bin/javac" AND EXISTS "${jdk}/include/jni.h" AND EXISTS "${jdk}/release")
    file(STRINGS "${jdk}/release" line REGEX "^JAVA_VERSION=")
    if(line MATCHES "^JAVA_VERSION=\"1\\.([0-9]+)")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^JAVA_VERSION=\"([0-9]+)")
      set(version ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} ${version} PARENT_SCOPE)
endfunction()

set(brimletJdk "")
set(brimletJdkHelp "JDK 17 or newer used for the Java class, the JNI headers and the Java tests")
get_property(brimletJdkHelpNow CACHE JAVA_HOME PROPERTY HELPSTRING)
# Earlier build folders kept the environment's JAVA_HOME under this text.
set(brimletJdkHelpBefore "JDK used for the Java class, the JNI headers and the Java tests")
if(DEFINED CACHE{JAVA_HOME} AND NOT brimletJdkHelpNow STREQUAL brimletJdkHelp
    AND NOT brimletJdkHelpNow STREQUAL brimletJdkHelpBefore)
  # Given on the command line: the caller's choice, checked but never replaced.
  brimlet_jdk_version("${JAVA_HOME}" brimletJdkVersion)
  if(brimletJdkVersion LESS 17)
    message(FATAL_ERROR "JAVA_HOME=${JAVA_HOME} (given to cmake) is not a JDK 17 or newer "
      "(it needs bin/javac, include/jni.h and a release file). Give another one, or remove "
      "the setting with -UJAVA_HOME to let the build choose.")
  endif()
  set(brimletJdk "${JAVA_HOME}")
else()
  # A folder chosen by an earlier configure is chosen again from scratch.
  unset(JAVA_HOME CACHE)
  if(DEFINED ENV{JAVA_HOME} AND NOT "$ENV{JAVA_HOME}" STREQUAL "")
    brimlet_jdk_version("$ENV{JAVA_HOME}" brimletJdkVersion)
    if(brimletJdkVersion GREATER_EQUAL 17)
      set(brimletJdk "$ENV{JAVA_HOME}")
    else()
      message(WARNING "JAVA_HOME=$ENV{JAVA_HOME} is not a JDK 17 or newer; looking for another one")
    endif()
  endif()
  if(NOT brimletJdk)
    find_program(brimletPathJavac javac NO_CACHE)
    if(brimletPathJavac)
      file(REAL_PATH "${brimletPathJavac}" brimletPathJavac)
      cmake_path(GET brimletPathJavac PARENT_PATH brimletPathJdk)
      cmake_path(GET brimletPathJdk PARENT_PATH brimletPathJdk)
      brimlet_jdk_version("${brimletPathJdk}" brimletJdkVersion)
      if(brimletJdkVersion GREATER_EQUAL 17)
        set(brimletJdk "${brimletPathJdk}")
      endif()
    endif()
  endif()
  if(NOT brimletJdk)
    # Newest first.
    foreach(feature RANGE 40 17 -1)
      foreach(candidate
          /usr/lib/jvm/java-${feature}-openjdk-amd64
          /usr/lib/jvm/java-${feature}-openjdk-arm64
          /usr/lib/jvm/java-${feature}-openjdk
          /usr/lib/jvm/java-${feature}
          /usr/lib/jvm/temurin-${feature}-jdk-amd64
          /usr/lib/jvm/temurin-${feature}-jdk-arm64
          /usr/lib/jvm/temurin-${feature}-jdk
          /usr/lib/jvm/jdk-${feature}
          /usr/lib/jvm/zulu${feature}
          /opt/java/openjdk)
        brimlet_jdk_version("${candidate}" brimletJdkVersion)
        if(brimletJdkVersion GREATER_EQUAL 17)
          set(brimletJdk "${candidate}")
          break()
        endif()
      endforeach()
      if(brimletJdk)
        break()
      endif()
    endforeach()
  endif()
  if(NOT brimletJdk)
    message(FATAL_ERROR "No JDK 17 or newer found (looked at JAVA_HOME, the javac on PATH and /usr/lib/jvm). "
      "Install one (scripts/setup.sh demo does: openjdk-17-jdk-headless) or set JAVA_HOME to one.")
  endif()
  set(JAVA_HOME "${brimletJdk}" CACHE PATH "${brimletJdkHelp}" FORCE)
endif()

brimlet_jdk_version("${brimletJdk}" brimletJdkVersion)
if(NOT brimletJdk STREQUAL BRIMLET_JDK_IN_USE)
  if(DEFINED CACHE{BRIMLET_JDK_IN_USE})
    message(STATUS "JDK changed from ${BRIMLET_JDK_IN_USE} to ${brimletJdk}")
  endif()
  # What FindJava and FindJNI cached for the previous JDK.
  foreach(cached
      Java_JAVA_EXECUTABLE Java_JAVAC_EXECUTABLE Java_JAVAH_EXECUTABLE Java_JAVADOC_EXECUTABLE
      Java_JAR_EXECUTABLE Java_IDLJ_EXECUTABLE Java_JARSIGNER_EXECUTABLE
      JAVA_AWT_LIBRARY JAVA_JSIG_LIBRARY JAVA_JVM_LIBRARY
      JAVA_INCLUDE_PATH JAVA_INCLUDE_PATH2 JAVA_AWT_INCLUDE_PATH)
    unset(${cached} CACHE)
  endforeach()
  set(BRIMLET_JDK_IN_USE "${brimletJdk}" CACHE INTERNAL "JDK of the last configure")
endif()
message(STATUS "JDK ${brimletJdkVersion}: ${brimletJdk}")

# FindJava looks at the environment variable, FindJNI at the variable.
set(ENV{JAVA_HOME} "${brimletJdk}")
set(Java_JAVAC_EXECUTABLE "${brimletJdk}/bin/javac" CACHE FILEPATH "javac of the chosen JDK" FORCE)
set(Java_JAVA_EXECUTABLE "${brimletJdk}/bin/java" CACHE FILEPATH "java of the chosen JDK" FORCE)
set(Java_JAR_EXECUTABLE "${brimletJdk}/bin/jar" CACHE FILEPATH "jar of the chosen JDK" FORCE)
set(Java_JAVADOC_EXECUTABLE "${brimletJdk}/bin/javadoc" CACHE FILEPATH "javadoc of the chosen JDK" FORCE)
unset(brimletJdkHelp)
unset(brimletJdkHelpNow)
unset(brimletJdkHelpBefore)
unset(brimletJdkVersion)
unset(brimletPathJavac)
unset(brimletPathJdk)
