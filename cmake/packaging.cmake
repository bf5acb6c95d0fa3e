# SPDX-License-Identifier: MIT
# What `cmake --install` puts beside the programs (whose install(TARGETS)
# rules stand with their targets), and the Debian package CPack builds from
# the same install: `cpack -G DEB` in the build directory.
include(GNUInstallDirs)

file(GLOB CORVALE_MAN1_PAGES ${PROJECT_SOURCE_DIR}/docs/man/*.1)
file(GLOB CORVALE_MAN5_PAGES ${PROJECT_SOURCE_DIR}/docs/man/*.5)
install(FILES ${CORVALE_MAN1_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CORVALE_MAN5_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvale)
set(CPACK_PACKAGE_VENDOR "Corvale")
set(CPACK_PACKAGE_CONTACT "Corvale maintainers <corvale@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "post one message to many users of a TriBBS board")
set(CPACK_PACKAGE_DESCRIPTION
    "kestr posts one copy of a message into a conference of a TriBBS board for
every user a names file lists, keeping the board's counters in step while
other nodes use the same files. kestr-check tells what a job would do,
kestr-read lists and verifies a conference, kestr-sample-board writes a
sample board for trying them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
