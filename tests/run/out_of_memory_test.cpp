// SPDX-License-Identifier: MIT
// Memory that runs out in the middle of a path's resolution ends the run
// with its message, not with an uncaught exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "platform/system_calls.h"
#include "run/posting_run.h"
#include "run/run_test_fixture.h"
#include "support/board_builder.h"
#include "support/system_calls_guard.h"

// The replacements below pair malloc with free on purpose; memory that a
// library allocated before they took over is freed through them too.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }
#endif

namespace {

bool fail_next_allocation = false;

void* allocate(std::size_t size) {
    if (fail_next_allocation) {
        fail_next_allocation = false;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace corvale::testing {
namespace {

// The resolution of SYSDAT1.DAT's path (the file stands as Sysdat1.dat, so
// its name is looked up) runs out of memory just after it looked for it.
int lstat_then_no_memory(const char* path, struct stat* status) {
    if (std::strstr(path, "SYSDAT1.DAT") != nullptr) fail_next_allocation = true;
    return platform::real_system_calls().lstat(path, status);
}

class OutOfMemoryTest : public ScratchDirectory {};

TEST_F(OutOfMemoryTest, InPathResolutionEndsTheRunWithItsMessage) {
    BoardSpec spec;
    spec.conferences.resize(1);
    spec.users = {{"John Smith", "", 0, {}}};
    build_board(".", spec);
    std::filesystem::rename("SYSDAT1.DAT", "Sysdat1.dat");
    write_job(".", "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Hello");
    write_names("NAMES.TXT", {"John Smith"});
    write_text("MSG.TXT", "Hi\r\n");
    const platform::SystemCallsGuard guard;
    platform::system_calls().lstat = lstat_then_no_memory;
    const ProgramContext program("kestr");
    RunOptions options;
    options.text.program = &program;
    options.job_file = "JOB.CFG";
    ::testing::internal::CaptureStdout();
    const int exit_code = run_posting(options);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(output.substr(output.size() - std::strlen("Not enough memory!")), "Not enough memory!");
}

}  // namespace
}  // namespace corvale::testing
