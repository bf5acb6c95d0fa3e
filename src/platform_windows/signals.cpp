// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include <atomic>

#include "platform/stop_event.h"
#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

// Windows has no stop signals; its console sends events, which a handler
// thread of the system delivers. They are given the numbers of the signals
// the C library knows for them, so that the stop report and the exit code
// (128 and the number) read as on other systems: Ctrl-C is SIGINT, Ctrl-Break
// SIGBREAK, the console's close, a log-off and a shutdown SIGTERM.
constexpr int interrupt_signal = 2;   // SIGINT
constexpr int terminate_signal = 15;  // SIGTERM
constexpr int break_signal = 21;      // SIGBREAK

std::atomic<int> caught_signal{0};
std::atomic<int> holds{0};
HANDLE stop_requested = nullptr;

int signal_of_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return interrupt_signal;
        case CTRL_BREAK_EVENT:
            return break_signal;
        default:
            return terminate_signal;
    }
}

// The first event counts: a second one during a copy changes nothing. The
// system ends the process when the handler of a close, log-off or shutdown
// returns, so that one waits for the run to end at its next copy's edge, as
// long as the system lets it (five seconds for a close).
BOOL WINAPI note_stop_event(DWORD event) {
    int none = 0;
    caught_signal.compare_exchange_strong(none, signal_of_event(event));
    if (stop_requested != nullptr) system_calls().set_event(stop_requested);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        system_calls().sleep(INFINITE);
    return TRUE;
}

}  // namespace

HANDLE stop_event() { return stop_requested; }

// A closed pipe is a failed write on Windows: there is nothing to ignore.
void ignore_broken_pipe() {}

void catch_stop_signals() {
    if (stop_requested == nullptr) stop_requested = system_calls().create_event(nullptr, TRUE, FALSE, nullptr);
    system_calls().set_console_ctrl_handler(note_stop_event, TRUE);
}

int stop_signal() { return caught_signal.load(); }

bool stop_signals_held() { return holds.load() > 0; }

void stop_if_requested() {
    if (caught_signal.load() != 0 && holds.load() == 0) throw StopRequested{caught_signal.load()};
}

void StopSignalHold::begin() {
    if (held_) return;
    stop_if_requested();
    held_ = true;
    ++holds;
}

StopSignalHold::~StopSignalHold() {
    if (held_) --holds;
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case interrupt_signal:
            return "SIGINT";
        case terminate_signal:
            return "SIGTERM";
        case break_signal:
            return "SIGBREAK";
        default:
            return "a signal";
    }
}

}  // namespace corvale::platform
