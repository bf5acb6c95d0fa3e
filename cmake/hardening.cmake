# SPDX-License-Identifier: MIT
# Debian's default hardening for every program of an optimised build, and so
# of the package: fortified libc calls, stack protection, control-flow
# protection, position-independent executables, read-only relocations bound
# at start and a build ID. A Debug build has no optimisation for
# _FORTIFY_SOURCE to work with, and the sanitizer build has its own runtime
# checks, so neither is hardened.
option(CORVALE_HARDENING "Harden the programs of Release, RelWithDebInfo and MinSizeRel builds" ON)
# CORVALE_HARDENED: a generator expression, 1 where the programs are hardened.
set(CORVALE_HARDENED 0)
if(NOT CORVALE_HARDENING OR CORVALE_SANITIZE)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(corvale_hardening_flags -fstack-protector-strong -fstack-clash-protection)
# Only x86 targets have it.
check_cxx_compiler_flag(-fcf-protection CORVALE_HAVE_CF_PROTECTION)
if(CORVALE_HAVE_CF_PROTECTION)
  list(APPEND corvale_hardening_flags -fcf-protection)
endif()
# A distributor's flags that set their own fortification level keep it.
if(NOT "${CMAKE_CXX_FLAGS} $ENV{CPPFLAGS}" MATCHES "_FORTIFY_SOURCE")
  list(APPEND corvale_hardening_flags -D_FORTIFY_SOURCE=2)
endif()

set(corvale_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
set(CORVALE_HARDENED ${corvale_optimised})
add_compile_options("$<${corvale_optimised}:${corvale_hardening_flags}>")
add_link_options("$<${corvale_optimised}:LINKER:-z,relro,-z,now>" "$<${corvale_optimised}:LINKER:--build-id>")
