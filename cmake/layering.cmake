# SPDX-License-Identifier: MIT
# Each library sees its own headers and those of the libraries it links, and
# nothing else. Headers are included as "platform/file.h", "cli/cp437.h" and so
# on, so a library's include root is a directory that holds its own folder
# only: build/include-roots/<folder>/<folder> is a link to src/<folder>.
set(CORVALE_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# corvale_include_root(target folder): gives target the include root that
# shows src/<folder> as "<folder>/...".
function(corvale_include_root target folder)
  set(root ${CORVALE_INCLUDE_ROOTS}/${folder})
  set(link ${root}/${folder})
  # A link left by a build tree of another checkout is made again.
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} points_to)
    if(NOT points_to STREQUAL "${CORVALE_SOURCE_ROOT}/${folder}")
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT IS_SYMLINK ${link})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CORVALE_SOURCE_ROOT}/${folder} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
