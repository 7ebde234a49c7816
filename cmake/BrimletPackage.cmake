# cpack -G DEB (run in the build folder): one Debian package with the JNI
# library, the simulated camera in lib/stereo_brimlet/, the jars, the package
# config and the docs, installed under /usr.
set(CPACK_PACKAGE_NAME stereo-brimlet)
set(CPACK_PACKAGE_VENDOR stereo_brimlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Rectified colour frames from a stereo camera for Java programs (JNI library, jar, simulated camera)")
set(CPACK_PACKAGE_CONTACT "stereo_brimlet developers <stereo-brimlet@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "default-jre-headless | java17-runtime-headless")
# All components in the one package.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES OFF)
include(CPack)
