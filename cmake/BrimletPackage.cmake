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

# Debian's copyright file (machine-readable format): Apache-2.0 with the
# LICENSE text, in /usr/share/doc/<package>/ where Debian looks for it. Only
# the package gets it, through an install script of CPack's own.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licenseText)
string(REGEX REPLACE "^\n+|\n+$" "" licenseText "${licenseText}")
# The text as the format wants it: every line indented by one space, empty
# lines written as " .".
string(REPLACE "\n" "\n " licenseText " ${licenseText}")
string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" licenseText "${licenseText}")
string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" licenseText "${licenseText}")
set(BRIMLET_DEBIAN_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
file(CONFIGURE OUTPUT ${BRIMLET_DEBIAN_COPYRIGHT} CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: stereo_brimlet
Upstream-Contact: @CPACK_PACKAGE_CONTACT@

Files: *
Copyright: the stereo_brimlet developers
License: Apache-2.0

License: Apache-2.0
@licenseText@
" @ONLY)
unset(licenseText)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/install_copyright.cmake CONTENT
"# Run by cpack, which sets DESTDIR to its staging folder (file(INSTALL) adds it).
file(INSTALL @BRIMLET_DEBIAN_COPYRIGHT@
  DESTINATION \"\${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/@CPACK_PACKAGE_NAME@\")
" @ONLY)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_BINARY_DIR}/debian/install_copyright.cmake)
include(CPack)
