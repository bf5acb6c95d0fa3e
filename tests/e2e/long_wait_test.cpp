// SPDX-License-Identifier: MIT
// A wait for a lock that passes a second says so on standard error: what is
// waited for, who holds it as the system tells, when kestr gives up, and then
// how long it took. The waits are played out on kestr-test's virtual clock
// (CORVALE_TEST_INSTANT_WAITS), so a lock held throughout ends its minute at
// once; the holder is this test process, with a lock of each kind.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

std::string own_command_name() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

struct WaitCase {
    const char* label;
    int lock_command;    // F_SETLK: a lock of this process; F_OFD_SETLK: of an open file
    std::string holder;  // as the notice names it; <pid> and <comm> stand for this process's
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.label; }

class LongWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(LongWait, SaysWhatWhoAndHowLong) {
    const WaitCase& c = GetParam();
    TempDir dir;
    BoardSpec spec;
    spec.conferences.resize(1);
    spec.conferences[0].write_message_files = true;
    spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}};
    build_board(dir.path(), spec);
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Meeting");
    write_names(dir.file("NAMES.TXT"), {"John Smith"});
    write_text(dir.file("MSG.TXT"), "Hello\r\n");
    // A read lock on the system record: kestr reads it, and waits to raise
    // the message total.
    const int fd = ::open(dir.file("SYSDAT1.DAT").c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = static_cast<off_t>(layout::system_record_size);
    ASSERT_EQ(::fcntl(fd, c.lock_command, &lock), 0);

    const ProcessResult result =
        run_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), {{"CORVALE_TEST_INSTANT_WAITS", "1"}}});
    ::close(fd);

    std::string holder = c.holder;
    if (holder.find("<pid>") != std::string::npos) holder.replace(holder.find("<pid>"), 5, std::to_string(::getpid()));
    if (holder.find("<comm>") != std::string::npos) holder.replace(holder.find("<comm>"), 6, own_command_name());
    EXPECT_EQ(result.exit_code, 1);
    const std::string& error = result.standard_error;
    const std::size_t first = error.find("kestr: waiting for record 1 (bytes 0 to 255) of ");
    ASSERT_NE(first, std::string::npos) << error;
    const std::size_t first_end = error.find('\n', first);
    const std::string ending = "SYSDAT1.DAT, " + holder + "; gives up after 60 s";
    EXPECT_EQ(error.substr(first_end - ending.size(), ending.size()), ending) << error;
    const std::size_t second = first_end + 1;
    EXPECT_EQ(error.compare(second, 41, "kestr: the wait for record 1 (bytes 0 to "), 0) << error;
    EXPECT_NE(error.find("SYSDAT1.DAT ended after 60.0 s\n", second), std::string::npos) << error;
    EXPECT_EQ(result.standard_output.find("waiting"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Holders, LongWait,
                         ::testing::Values(WaitCase{"ProcessLock", F_SETLK, "held by process <pid> (<comm>)"},
                                           WaitCase{"OpenFileLock", F_OFD_SETLK, "held by another process"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::testing
