// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include <atomic>

#include "platform/stop_event.h"
#include "platform/stopped_by_line.h"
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

// What the console's handler shares with the code it interrupts. Windows
// calls the handler on a thread of its own with nothing but the event, so
// what it notes and what it acts on has to be where it can reach it without
// being passed: here, in the process's one StopState. What the handler
// writes is atomic; ending_program and the events are set before the
// handler is put in place.
struct StopState {
    // The number of the first stop request, or 0.
    std::atomic<int> caught_signal{0};
    // Stop requests caught so far: 0, 1, or 2 for two or more.
    std::atomic<int> caught_count{0};
    // Copies' holds in force.
    std::atomic<int> holds{0};
    // Set by the first stop request and by the second: a wait inside a copy
    // that the first cut to its hold budget is ended by the second.
    HANDLE stop_requested[2] = {nullptr, nullptr};
    // The program a stop ends at once, or null where the stop is only noted.
    const char* ending_program = nullptr;
};

StopState state;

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

// Writes "PROGRAM: stopped by SIGNAME" and ends the process.
void end_at_once(int signal_number) {
    char line[160];
    const std::size_t length = stopped_by_line(line, state.ending_program, signal_number);
    DWORD written = 0;
    system_calls().write_file(system_calls().get_std_handle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length),
                              &written, nullptr);
    system_calls().exit_process(static_cast<UINT>(128 + signal_number));
}

// The first event names the stop; a second cuts a wait inside a copy
// short. The system ends the process when the handler of a close, log-off
// or shutdown returns, so that one waits for the run to end at its next
// copy's edge, as long as the system lets it (five seconds for a close).
BOOL WINAPI note_stop_event(DWORD event) {
    const int signal_number = signal_of_event(event);
    if (state.ending_program != nullptr && state.holds.load() == 0) end_at_once(signal_number);
    int none = 0;
    state.caught_signal.compare_exchange_strong(none, signal_number);
    const int count = state.caught_count.load();
    if (count < 2) {
        state.caught_count.store(count + 1);
        if (state.stop_requested[count] != nullptr) system_calls().set_event(state.stop_requested[count]);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        system_calls().sleep(INFINITE);
    return TRUE;
}

void answer_stop_events() {
    for (HANDLE& event : state.stop_requested)
        if (event == nullptr) event = system_calls().create_event(nullptr, TRUE, FALSE, nullptr);
    system_calls().set_console_ctrl_handler(note_stop_event, TRUE);
}

}  // namespace

HANDLE stop_event() { return state.stop_requested[0]; }

HANDLE next_stop_event() {
    const int count = state.caught_count.load();
    return count < 2 ? state.stop_requested[count] : nullptr;
}

// A closed pipe is a failed write on Windows, and a write past a size limit
// fails with its error: there is no SIGPIPE or SIGXFSZ to ignore.
void ignore_broken_pipe() {}

void catch_stop_signals() {
    state.ending_program = nullptr;
    answer_stop_events();
}

void end_on_stop_signals(const char* program) {
    state.ending_program = program;
    answer_stop_events();
}

int stop_signal() { return state.caught_signal.load(); }

int stop_signals_caught() { return state.caught_count.load(); }

bool stop_signals_held() { return state.holds.load() > 0; }

void stop_if_requested() {
    if (state.caught_signal.load() != 0 && state.holds.load() == 0) throw StopRequested{state.caught_signal.load()};
}

void StopSignalHold::begin() {
    if (held_) return;
    stop_if_requested();
    held_ = true;
    ++state.holds;
}

StopSignalHold::~StopSignalHold() {
    if (held_) --state.holds;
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
