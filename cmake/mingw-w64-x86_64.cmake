# SPDX-License-Identifier: MIT
# Cross-builds the Windows programs with Debian's mingw-w64 (g++ with POSIX
# threads): cmake --preset windows. The programs are linked statically, so
# that each .exe runs on Windows 10 or 11 without a runtime installed beside
# it. The tests run under Wine where it is found.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CORVALE_MINGW_PREFIX x86_64-w64-mingw32)

find_program(CMAKE_CXX_COMPILER ${CORVALE_MINGW_PREFIX}-g++-posix)
# GoogleTest's project asks for a C compiler too.
find_program(CMAKE_C_COMPILER ${CORVALE_MINGW_PREFIX}-gcc-posix)
find_program(CMAKE_RC_COMPILER ${CORVALE_MINGW_PREFIX}-windres)
if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_C_COMPILER)
  message(FATAL_ERROR "The Windows build needs Debian's mingw-w64 cross compiler with POSIX threads: "
                      "apt-get install g++-mingw-w64-x86-64-posix")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${CORVALE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12's -Wrestrict warns, wrongly, of "text" + std::string inlined at
# -O3 (its bug 105329, as tests/support/blocked_requests.h says); the host's build does not optimise that far.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the test programs; without it they are built but not run.
find_program(CORVALE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(CORVALE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVALE_WINE})
endif()
