# SPDX-License-Identifier: MIT
# The tests of the Windows build, run under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR, all with the label windows: the unit tests
# of the floors whose tests need no POSIX helper, and the Windows floor's own.

# corvale_add_test(NAME name SOURCES ... LIBS ... [LABELS ...]), as on the host.
function(corvale_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The sources are seen through the libraries' own roots only, so that the
  # Windows floor's headers are found before those of src/platform.
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS "windows;${T_LABELS}" FIXTURES_REQUIRED corvale_wine_session)
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME windows.wine_session COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_session.sh
                                             ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows.wine_session PROPERTIES LABELS windows FIXTURES_SETUP corvale_wine_session)
endif()

# The floors' tests that run on Windows as well. Those of fileio and
# bbsdata (but bbsdata's check of the manual page's record layouts) stay on
# the host: they count and fail POSIX calls through the host's table (the
# recorder of tests/support), play the clock through its time, localtime_r
# and nanosleep entries, and hold regions with OFD locks; the Windows floor's
# own tests (windows/) cover the same opens, locks and waits through
# Windows' calls. run's leaves two out, as its list says.
foreach(floor coding cli run bbsdata windows)
  add_subdirectory(${floor} ${CMAKE_CURRENT_BINARY_DIR}/${floor})
endforeach()

# kestr-test.exe: kestr with the Windows seams of windows/kestr_seams.cpp, for
# the host's end-to-end tables run against the Windows build
# (CORVALE_TEST_WINDOWS_BUILD). Never installed.
add_executable(kestr-test ${CMAKE_CURRENT_SOURCE_DIR}/support/kestr_test_main.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/windows/kestr_seams.cpp)
target_include_directories(kestr-test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kestr-test PRIVATE corvale_kestr corvale_platform)
set_target_properties(kestr-test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# winnode.exe, the DOS node of the host's Windows node tests. Never installed.
add_executable(winnode ${CMAKE_CURRENT_SOURCE_DIR}/windows/winnode.cpp)
set_target_properties(winnode PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
