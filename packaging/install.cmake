# What `make install` puts in place and what `make deb` packs: the program (stripped by the
# install), its manual page, README and LICENSE; the package adds Debian's copyright file and
# changelog. Included from the top CMakeLists.txt.
include(GNUInstallDirs)

# The manual page as man and dpkg want it: compressed, with no time stamp inside.
set(CODEMEND_MANUAL_GZ ${CMAKE_BINARY_DIR}/codemend.1.gz)
add_custom_command(OUTPUT ${CODEMEND_MANUAL_GZ}
                   COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/doc/codemend.1 > ${CODEMEND_MANUAL_GZ}
                   DEPENDS ${CMAKE_SOURCE_DIR}/doc/codemend.1 VERBATIM)
add_custom_target(codemend_manual ALL DEPENDS ${CODEMEND_MANUAL_GZ})

install(TARGETS codemend RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CODEMEND_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The package carries the licence in its copyright file instead.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)

# The Debian package: CPack's DEB generator, which needs dpkg-dev alone.
set(CODEMEND_DEB_RELEASE 1)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME codemend)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The codemend authors <codemend@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "replace name codes in the data files of a PAF directory")
# The long description under the summary line, which CPack puts first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "codemend changes the names at one name level (3 or 4) throughout the
individual file indiv2.dat and the marriage file marr2.dat of a PAF data
directory, in place. On a terminal it asks for the directory, the level and
up to five pairs of a name code to be replaced and the name code desired,
then rewrites every record of both files.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CODEMEND_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Files only the package carries, in a component of their own that `make install` leaves out.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in ${CMAKE_BINARY_DIR}/changelog.Debian @ONLY)
set(CODEMEND_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${CODEMEND_CHANGELOG_GZ}
                   COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/changelog.Debian > ${CODEMEND_CHANGELOG_GZ}
                   DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian VERBATIM)
add_custom_target(codemend_changelog ALL DEPENDS ${CODEMEND_CHANGELOG_GZ})
install(FILES packaging/copyright ${CODEMEND_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
include(CPack)
