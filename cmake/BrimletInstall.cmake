# cmake --install: the JNI library under lib/, the simulated camera and
# stereo libraries apart in lib/stereo_brimlet/ (they carry the real vendor
# libraries' file names, which must not clash with a real installation), the
# jars under share/java, the stand-ins' headers under include/, and a package
# config so other CMake projects can find them all.
#
# Components: runtime (JNI library and jars), simulated_camera (the
# stand-ins and their headers), development (package config), documentation.
# The documentation folder carries the package's name (stereo-brimlet), as
# Debian wants it for the copyright file too: one folder, not two.
if(NOT CMAKE_INSTALL_DOCDIR)
  # Forced only over an empty value: the default of caches made before.
  set(CMAKE_INSTALL_DOCDIR "share/doc/stereo-brimlet" CACHE PATH
    "Documentation: README, CHANGELOG, Javadoc (share/doc/stereo-brimlet)" FORCE)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BRIMLET_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/stereo_brimlet)
set(BRIMLET_INSTALL_PRIVATEDIR ${CMAKE_INSTALL_LIBDIR}/stereo_brimlet)

# The JNI library finds the stand-ins in its private folder, wherever the
# installed tree is moved to; a real FlyCapture and Triclops are found the
# usual way.
set_target_properties(stereo_brimlet PROPERTIES INSTALL_RPATH "$ORIGIN/stereo_brimlet")

install(TARGETS stereo_brimlet
  EXPORT stereo_brimlet_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT runtime)
if(NOT BRIMLET_USE_VENDOR_LIBRARIES)
  # The stereo stand-in finds the camera stand-in beside it, and nothing
  # else: no path into the build tree (tests/install checks every copy).
  set_target_properties(triclops PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS PGRFlyCapture triclops
    EXPORT stereo_brimlet_targets
    LIBRARY DESTINATION ${BRIMLET_INSTALL_PRIVATEDIR} COMPONENT simulated_camera
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/stereo_brimlet COMPONENT simulated_camera)
endif()
install(EXPORT stereo_brimlet_targets
  NAMESPACE stereo_brimlet::
  DESTINATION ${BRIMLET_INSTALL_CMAKEDIR}
  COMPONENT development)

install_jar(stereo_brimlet_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java COMPONENT runtime)
install_jar(brimlet_demo_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java COMPONENT runtime)
if(BRIMLET_BUILD_JAVADOC)
  install(DIRECTORY ${BRIMLET_JAVADOC_DIR}/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/javadoc COMPONENT documentation)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)

get_target_property(BRIMLET_JAR_NAME stereo_brimlet_jar JAR_FILE)
get_filename_component(BRIMLET_JAR_NAME "${BRIMLET_JAR_NAME}" NAME)
configure_package_config_file(cmake/stereo_brimletConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/stereo_brimletConfig.cmake
  INSTALL_DESTINATION ${BRIMLET_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_DATADIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/stereo_brimletConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/stereo_brimletConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/stereo_brimletConfigVersion.cmake
  DESTINATION ${BRIMLET_INSTALL_CMAKEDIR}
  COMPONENT development)
