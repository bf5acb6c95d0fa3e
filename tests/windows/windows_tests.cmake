# SPDX-License-Identifier: MIT
# The tests of the Windows build, run under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR, all with the label windows: the unit tests
# of every floor above the platform, and the Windows floor's own in place of
# the POSIX floor's.

# corvale_add_test(NAME name SOURCES ... LIBS ... [LABELS ...]), as on the host.
function(corvale_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The sources are seen through the libraries' own roots only, so that the
  # Windows floor's headers are found before those of src/platform; the
  # Windows seams of windows/support before those of support/.
  target_include_directories(${T_NAME} PRIVATE ${corvale_windows_test_includes})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS "windows;${T_LABELS}" FIXTURES_REQUIRED corvale_wine_session)
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME windows.wine_session COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_session.sh ${CORVALE_WINE}
                                             ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows.wine_session PROPERTIES LABELS windows FIXTURES_SETUP corvale_wine_session)
endif()

# The test support of the Windows build: the board fixture builder, the
# system-call recorder over the Windows call table, and kestr-test's seams.
# The process runner of support/ is the host's; the Windows tests start no
# program of their own.
set(corvale_windows_test_includes ${CMAKE_CURRENT_SOURCE_DIR}/windows ${CMAKE_CURRENT_SOURCE_DIR})
add_library(corvale_test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/board_builder.cpp)
target_include_directories(corvale_test_support PUBLIC ${CORVALE_SOURCE_ROOT} ${corvale_windows_test_includes})
add_library(corvale_syscall_recorder STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/syscall_recorder.cpp
                                            ${CMAKE_CURRENT_SOURCE_DIR}/support/syscall_recorder_windows.cpp)
target_include_directories(corvale_syscall_recorder PUBLIC ${corvale_windows_test_includes})
target_link_libraries(corvale_syscall_recorder PUBLIC corvale_platform)
add_library(corvale_kestr_seams STATIC ${CMAKE_CURRENT_SOURCE_DIR}/windows/kestr_seams.cpp)
target_include_directories(corvale_kestr_seams PUBLIC ${corvale_windows_test_includes})
target_link_libraries(corvale_kestr_seams PUBLIC corvale_platform)

# The floors' tests. The POSIX floor's tests (platform/) stay on the host;
# the Windows floor's own (windows/) cover the same opens, locks and waits
# through Windows' calls. Those cases of the others that ask what only one
# host has say so where they stand. run's leaves two out, as its list says;
# tools' runs its in-process tests only.
foreach(floor coding fileio fileio_streams bbsdata cli run check tools support_test windows)
  add_subdirectory(${floor} ${CMAKE_CURRENT_BINARY_DIR}/${floor})
endforeach()

# kestr-test.exe: kestr with the Windows seams of windows/kestr_seams.cpp, for
# the host's end-to-end tables run against the Windows build
# (CORVALE_TEST_WINDOWS_BUILD). Never installed.
add_executable(kestr-test ${CMAKE_CURRENT_SOURCE_DIR}/support/kestr_test_main.cpp)
target_link_libraries(kestr-test PRIVATE corvale_kestr_seams corvale_kestr)
set_target_properties(kestr-test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# winnode.exe, the DOS node of the host's Windows node tests. Never installed.
add_executable(winnode ${CMAKE_CURRENT_SOURCE_DIR}/windows/winnode.cpp)
set_target_properties(winnode PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
