// SPDX-License-Identifier: MIT
// The console's events as the stop requests the floors above know: Ctrl-C
// is SIGINT, Ctrl-Break SIGBREAK, the console's close (a log-off, a
// shutdown) SIGTERM. Wine sends a program Ctrl-C only, so the handler is
// called here as Windows would call it, through the handler the layer gave
// the call table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/signals.h"
#include "platform/stop_event.h"
#include "platform/system_calls.h"
#include "support/system_calls_guard.h"

namespace corvale::platform {
namespace {

PHANDLER_ROUTINE handler = nullptr;
std::string standard_error;
std::vector<UINT> exit_codes;
std::vector<DWORD> sleeps;

BOOL keep_handler(PHANDLER_ROUTINE routine, BOOL add) {
    if (add) handler = routine;
    return TRUE;
}

BOOL keep_error_text(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED) {
    EXPECT_EQ(file, GetStdHandle(STD_ERROR_HANDLE));
    standard_error.append(static_cast<const char*>(bytes), count);
    *written = count;
    return TRUE;
}

void keep_exit_code(UINT code) { exit_codes.push_back(code); }
void keep_sleep(DWORD milliseconds) { sleeps.push_back(milliseconds); }

class ConsoleEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SystemCalls& table = system_calls();
        table.set_console_ctrl_handler = keep_handler;
        table.write_file = keep_error_text;
        table.exit_process = keep_exit_code;
        table.sleep = keep_sleep;
        standard_error.clear();
        exit_codes.clear();
        sleeps.clear();
    }
    const SystemCallsGuard guard_;
};

bool is_set(HANDLE event) { return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Where the run ends at a copy's edge, the first event names the stop and
// sets its event; a second sets the next. A close waits for the run to end,
// as Windows ends the process once the handler returns.
TEST_F(ConsoleEventsTest, FirstNamesTheStopAndEachSetsTheNextEvent) {
    catch_stop_signals();
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(stop_signals_caught(), 0) << "this case needs a process of its own";
    const HANDLE first = next_stop_event();
    EXPECT_TRUE(handler(CTRL_BREAK_EVENT));
    EXPECT_EQ(stop_signal(), 21);
    EXPECT_EQ(stop_signals_caught(), 1);
    EXPECT_TRUE(is_set(first));
    const HANDLE second = next_stop_event();
    ASSERT_NE(second, first);
    EXPECT_FALSE(is_set(second));
    EXPECT_TRUE(handler(CTRL_CLOSE_EVENT));
    EXPECT_EQ(stop_signal(), 21) << "the first names the stop";
    EXPECT_EQ(stop_signals_caught(), 2);
    EXPECT_TRUE(is_set(second));
    EXPECT_EQ(next_stop_event(), nullptr);
    EXPECT_EQ(sleeps, std::vector<DWORD>{INFINITE});
    EXPECT_TRUE(exit_codes.empty());
    EXPECT_EQ(standard_error, "");
}

// A program that only reads the board ends at once, in the words and with
// the code of the event's signal.
TEST_F(ConsoleEventsTest, AReaderEndsAtOnceWithTheEventsSignal) {
    end_on_stop_signals("kestr-read");
    ASSERT_NE(handler, nullptr);
    const struct {
        DWORD event;
        const char* line;
        UINT code;
    } cases[] = {
        {CTRL_C_EVENT, "kestr-read: stopped by SIGINT\n", 130},
        {CTRL_BREAK_EVENT, "kestr-read: stopped by SIGBREAK\n", 149},
        {CTRL_CLOSE_EVENT, "kestr-read: stopped by SIGTERM\n", 143},
        {CTRL_SHUTDOWN_EVENT, "kestr-read: stopped by SIGTERM\n", 143},
    };
    for (const auto& c : cases) {
        standard_error.clear();
        exit_codes.clear();
        handler(c.event);
        EXPECT_EQ(standard_error, c.line) << c.event;
        ASSERT_FALSE(exit_codes.empty()) << c.event;
        EXPECT_EQ(exit_codes.front(), c.code) << c.event;
    }
}

}  // namespace
}  // namespace corvale::platform
