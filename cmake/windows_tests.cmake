# SPDX-License-Identifier: MIT
# GoogleTest for the Windows build, made from Debian's sources of it
# (package googletest) with the cross compiler, and the tests' targets under
# the names find_package(GTest) gives on the host.
set(CORVALE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for the target")
if(NOT EXISTS ${CORVALE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources at ${CORVALE_GOOGLETEST_SOURCE}: install Debian's googletest package, "
                      "or configure with -DCORVALE_TESTS=OFF")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# GoogleTest's own code is not held to the project's warnings.
set(corvale_saved_options "${CMAKE_CXX_FLAGS}")
add_subdirectory(${CORVALE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(target gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${target})
    add_library(GTest::${target} ALIAS ${target})
  endif()
  # -Werror and -Wpedantic are the project's, not GoogleTest's.
  target_compile_options(${target} PRIVATE -Wno-error -w)
endforeach()

# The tests run their programs through a launcher that starts Wine as
# reliably as it can (tests/windows/wine_launcher.sh.in says why).
if(CMAKE_CROSSCOMPILING_EMULATOR)
  configure_file(${PROJECT_SOURCE_DIR}/tests/windows/wine_launcher.sh.in ${CMAKE_BINARY_DIR}/wine-launcher
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-launcher)
endif()

# Without Wine the test programs are built but cannot be run here: the
# label holds one test that says so and is skipped.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(WARNING "Wine was not found: the windows tests are built but not run. "
                  "Install it with: apt-get install wine64")
  add_test(NAME windows.wine_missing
           COMMAND sh -c "echo 'The windows tests run under Wine: apt-get install wine64, then configure again'; exit 77")
  set_tests_properties(windows.wine_missing PROPERTIES LABELS windows SKIP_RETURN_CODE 77)
endif()

# The programs run on a Windows without anything installed: they import
# from Windows' own libraries only (KERNEL32, the C runtime and the Restart
# Manager every Windows 10 and 11 has), never from a mingw-w64 runtime DLL.
if(CMAKE_OBJDUMP)
  add_test(NAME windows.programs_import_only_system_libraries
           COMMAND sh -c "for program in \"$@\"; do \"${CMAKE_OBJDUMP}\" -p \"$program\" | grep 'DLL Name:'; done | grep -viE 'DLL Name: (KERNEL32|msvcrt|ADVAPI32|USER32|RstrtMgr)\\.dll' && exit 1; exit 0" sh
                   $<TARGET_FILE:kestr> $<TARGET_FILE:kestr-check> $<TARGET_FILE:kestr-read>
                   $<TARGET_FILE:kestr-sample-board>)
  set_tests_properties(windows.programs_import_only_system_libraries PROPERTIES LABELS windows)
endif()
