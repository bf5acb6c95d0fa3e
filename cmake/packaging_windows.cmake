# SPDX-License-Identifier: MIT
# The Windows package: `cpack -G ZIP` in the windows build directory makes
# corvale-VERSION-win64.zip, holding the four programs (in bin), the
# licence, the README and the manual pages as plain text.
set(corvale_packaging ${CMAKE_BINARY_DIR}/packaging)

# The manual pages rendered as text with the host's man (man-db), with CR LF
# line ends for Notepad; without man they are left out.
find_program(CORVALE_MAN man)
file(GLOB corvale_man_pages ${PROJECT_SOURCE_DIR}/docs/man/*.[1-8])
set(corvale_rendered)
foreach(page ${corvale_man_pages})
  get_filename_component(name ${page} NAME)
  configure_file(${page} ${corvale_packaging}/man/${name} @ONLY)
  if(CORVALE_MAN)
    set(text ${corvale_packaging}/${name}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DMAN=${CORVALE_MAN} -DPAGE=${corvale_packaging}/man/${name} -DOUTPUT=${text}
              -P ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake
      DEPENDS ${corvale_packaging}/man/${name} ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake
      VERBATIM)
    list(APPEND corvale_rendered ${text})
    install(FILES ${text} DESTINATION .)
  endif()
endforeach()
add_custom_target(corvale_docs ALL DEPENDS ${corvale_rendered})

# The programs go to bin, as their own install rules say.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
include(CPack)
