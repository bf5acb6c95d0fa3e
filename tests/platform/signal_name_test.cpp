// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/deadline_timer.h"
#include "platform/signals.h"

namespace corvale::platform {
namespace {

// The real-time stop signals are named by their offset from SIGRTMIN, one
// digit or two, without any handler put in place first; the deadline
// timer's own signal and numbers past SIGRTMAX are no stop signals.
TEST(SignalNameTest, NamesTheRealTimeStopSignalsByTheirOffset) {
    struct Case {
        int signal_number;
        std::string name;
    };
    const int last = SIGRTMAX - SIGRTMIN;
    const Case cases[] = {
        {SIGRTMIN + 1, "SIGRTMIN+1"},
        {SIGRTMIN + 9, "SIGRTMIN+9"},
        {SIGRTMIN + 10, "SIGRTMIN+10"},
        {SIGRTMAX, "SIGRTMIN+" + std::to_string(last)},
        {deadline_signal(), "a signal"},
        {SIGRTMAX + 1, "a signal"},
        {SIGTERM, "SIGTERM"},
        {SIGSEGV, "a signal"},
    };
    for (const Case& c : cases) EXPECT_EQ(signal_name(c.signal_number), c.name) << c.signal_number;
}

}  // namespace
}  // namespace corvale::platform
