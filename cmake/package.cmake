# `cpack -G DEB` in a build folder: velorin_VERSION_ARCH.deb with what the build made, under /usr,
# its manual pages and changelog compressed as Debian keeps them, its binaries stripped, the
# licence as its copyright file and the libraries it needs found by dpkg-shlibdeps.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velorin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "the lathe tools authors <lathe-tools@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "lathe profiles and drawn sections to scenes, pictures and meshes")
set(CPACK_PACKAGE_DESCRIPTION
    "Command-line tools for people who model turned objects: velorin writes a\n"
    "lathe profile's solid of revolution as Vivid, POV-Ray or RAW scene text,\n"
    "kestrim turns a binary lathe file into a profile, velorin-pov3 rewrites\n"
    "velorin's POV-Ray text for POV-Ray 3.x, velorin-render makes a picture in one\n"
    "command, and velorin-mesh writes closed meshes (STL, OBJ, PLY, 3MF, GLB) or\n"
    "the exact solid (STEP) of a profile or of a section drawn in SVG, with\n"
    "Inkscape's Save a Copy as a lathe piece.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# velorin-render runs POV-Ray; the Inkscape extension runs in Inkscape, through Python.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "povray, povray-includes, inkscape, python3")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_docs.cmake)
set(LATHE_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package_config.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(LATHE_CHANGELOG \"${LATHE_CHANGELOG}\")\n")
include(CPack)
