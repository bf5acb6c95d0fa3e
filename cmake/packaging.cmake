# SPDX-License-Identifier: MIT
# What `cmake --install` puts beside the programs (whose install(TARGETS)
# rules stand with their targets), and the Debian package CPack builds from
# the same install: `cpack -G DEB` in the build directory.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)

set(CORVALE_MAINTAINER "The Corvale developers <corvale@example.org>"
    CACHE STRING "The package's maintainer, as \"Name <address>\": a distributor sets their own")
set(CORVALE_PACKAGE_REVISION 1 CACHE STRING "The package's revision, after the upstream version")
set(CORVALE_PACKAGE_VERSION ${PROJECT_VERSION}-${CORVALE_PACKAGE_REVISION})
corvale_release_date(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION})

set(corvale_packaging ${CMAKE_BINARY_DIR}/packaging)
set(corvale_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
find_program(CORVALE_GZIP gzip REQUIRED)

# The man pages, with the version and the release date filled in, and every
# compressed document, gzipped without a name or time stamp so that the
# same tree packs to the same bytes.
set(corvale_compressed)
function(corvale_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CORVALE_GZIP} -9n -c ${source} > ${target}
    DEPENDS ${source}
    VERBATIM)
  set(corvale_compressed ${corvale_compressed} ${target} PARENT_SCOPE)
endfunction()

file(GLOB corvale_man_pages ${PROJECT_SOURCE_DIR}/docs/man/*.[1-8])
foreach(page ${corvale_man_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  configure_file(${page} ${corvale_packaging}/man/${name} @ONLY)
  corvale_gzip(${corvale_packaging}/man/${name} ${corvale_packaging}/man/${name}.gz)
  install(FILES ${corvale_packaging}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# /usr/share/doc/corvale: the licence in the machine-readable form, the
# upstream changelog, the package's changelog and the README.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE corvale_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" corvale_match "${corvale_licence}")
set(CORVALE_COPYRIGHT ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" corvale_licence "${corvale_licence}")
string(STRIP "${corvale_licence}" corvale_licence)
string(REPLACE "\n" "\n " corvale_licence " ${corvale_licence}")
string(REPLACE "\n \n" "\n .\n" CORVALE_LICENSE_TEXT "${corvale_licence}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${corvale_packaging}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${corvale_packaging}/changelog.Debian @ONLY)
corvale_gzip(${corvale_packaging}/changelog.Debian ${corvale_packaging}/changelog.Debian.gz)
corvale_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${corvale_packaging}/changelog.gz)
corvale_gzip(${PROJECT_SOURCE_DIR}/README.md ${corvale_packaging}/README.md.gz)
install(FILES ${corvale_packaging}/copyright ${corvale_packaging}/changelog.gz ${corvale_packaging}/README.md.gz
        DESTINATION ${corvale_doc_dir})
add_custom_target(corvale_docs ALL DEPENDS ${corvale_compressed})

# What belongs to the Debian package alone: its changelog and its lintian
# override. A plain `cmake --install` leaves them out; the package installs
# this component beside everything else (CPACK_INSTALL_CMAKE_PROJECTS below).
install(FILES ${corvale_packaging}/changelog.Debian.gz DESTINATION ${corvale_doc_dir}
        COMPONENT debian_package EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PROJECT_NAME}
        COMPONENT debian_package EXCLUDE_FROM_ALL)

# Bash completion, found by the program's name: one file, and a link to it
# for each companion program.
set(corvale_completions ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/completion/kestr DESTINATION ${corvale_completions})
file(MAKE_DIRECTORY ${corvale_packaging}/completions)
foreach(program kestr-check kestr-read kestr-sample-board)
  file(CREATE_LINK kestr ${corvale_packaging}/completions/${program} SYMBOLIC)
  install(FILES ${corvale_packaging}/completions/${program} DESTINATION ${corvale_completions})
endforeach()

# A stripping install also drops the .comment section (the compilers' names)
# that strip leaves in the programs.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program kestr kestr-check kestr-read kestr-sample-board)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

set(CPACK_GENERATOR DEB)
# One package of everything a plain install puts there, and the package's own files.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/;${CMAKE_BINARY_DIR};${PROJECT_NAME};debian_package;/")
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The Corvale developers")
set(CPACK_PACKAGE_CONTACT ${CORVALE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "post one message to many users of a TriBBS board")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvale is for the sysop of a TriBBS bulletin-board system whose files
are kept on, or shared with, a Linux host. Its kestr command reads a job
file that names a message, a list of user names, a conference and a subject,
and posts one copy of the message into that conference for every listed
user, keeping the board's counters in step while DOS nodes under an
emulator, other copies of kestr or other machines use the same files.

kestr-check tells what a job would do, kestr-read lists and verifies the
messages of a conference, and kestr-sample-board writes a small board for
trying them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CORVALE_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CORVALE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without SOURCE_DATE_EPOCH in the environment, the package's files carry the
# release date, so that packing the same tree twice gives the same bytes.
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake.in ${corvale_packaging}/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${corvale_packaging}/cpack_options.cmake)
include(CPack)
