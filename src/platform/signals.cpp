// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/deadline_timer.h"
#include "platform/signal_state.h"
#include "platform/stopped_by_line.h"
#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

// Those of the stop signals that every system has by name; the real-time
// ones are added by number.
constexpr int named_stop_signals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The one state the signal handlers reach (signal_state.h says why it may
// not be passed to them), constant-initialised before any handler is put in
// place.
SignalState state;

// "SIGRTMIN+N" for the real-time signals, by their offset from SIGRTMIN,
// which the C library knows only when the program runs.
constexpr int real_time_names = 64;
struct RealTimeNames {
    char name[real_time_names][16] = {};

    constexpr RealTimeNames() {
        for (int offset = 0; offset < real_time_names; ++offset) {
            char* end = name[offset];
            for (const char* prefix = "SIGRTMIN"; *prefix != '\0'; ++prefix) *end++ = *prefix;
            if (offset == 0) continue;
            *end++ = '+';
            if (offset >= 10) *end++ = static_cast<char>('0' + offset / 10);
            *end++ = static_cast<char>('0' + offset % 10);
        }
    }
};
constexpr RealTimeNames real_time_name;

bool is_real_time_stop_signal(int signal_number) {
    return signal_number > deadline_signal() && signal_number <= SIGRTMAX;
}

// A wait in the kernel that began just after the signal came would sleep
// on: its deadline timer is made to go off at once, and the wait looks again
// at what the signal leaves it (nothing outside a copy, its hold budget or
// no time at all inside one).
void note_stop_signal(int signal_number) {
    // The first one names the stop; a second cuts a wait inside a copy short.
    if (state.caught_signal == 0) state.caught_signal = signal_number;
    if (state.caught_count < 2) state.caught_count = state.caught_count + 1;
    hasten_armed_deadline_timer();
}

// Writes "PROGRAM: stopped by SIGNAME" and ends the process, with the calls
// a handler may make.
void end_at_once(int signal_number) {
    char line[160];
    const std::size_t length = stopped_by_line(line, state.ending_program, signal_number);
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = system_calls().write(STDERR_FILENO, line + done, length - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::_exit(128 + signal_number);
}

void answer_stop_signal(int signal_number) {
    if (state.ending_program != nullptr && state.holds == 0) end_at_once(signal_number);
    note_stop_signal(signal_number);
}

template <typename Each>
void for_each_stop_signal(Each each) {
    for (int stop : named_stop_signals) each(stop);
    for (int n = deadline_signal() + 1; n <= SIGRTMAX; ++n) each(n);
}

// Each handler runs with every stop signal blocked, so that two of them
// never run at once.
void set_action(int signal_number, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for_each_stop_signal([&](int stop) { sigaddset(&action.sa_mask, stop); });
    action.sa_flags = 0;
    system_calls().sigaction(signal_number, &action, nullptr);
}

void answer_stop_signals() {
    catch_deadline_signal();
    set_action(SIGXFSZ, SIG_IGN);
    for_each_stop_signal([](int stop) { set_action(stop, answer_stop_signal); });
}

}  // namespace

SignalState& signal_state() { return state; }

void ignore_broken_pipe() { set_action(SIGPIPE, SIG_IGN); }

void catch_stop_signals() {
    state.ending_program = nullptr;
    answer_stop_signals();
}

void end_on_stop_signals(const char* program) {
    state.ending_program = program;
    answer_stop_signals();
}

int stop_signal() { return state.caught_signal; }

int stop_signals_caught() { return state.caught_count; }

bool stop_signals_held() { return state.holds > 0; }

void stop_if_requested() {
    if (state.caught_signal != 0 && state.holds == 0) throw StopRequested{state.caught_signal};
}

void StopSignalHold::begin() {
    if (held_) return;
    stop_if_requested();
    held_ = true;
    state.holds = state.holds + 1;
}

StopSignalHold::~StopSignalHold() {
    if (held_) state.holds = state.holds - 1;
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGUSR1:
            return "SIGUSR1";
        case SIGUSR2:
            return "SIGUSR2";
        case SIGALRM:
            return "SIGALRM";
        case SIGVTALRM:
            return "SIGVTALRM";
        case SIGPROF:
            return "SIGPROF";
        case SIGXCPU:
            return "SIGXCPU";
        case SIGPOLL:
            return "SIGPOLL";
#ifdef SIGPWR
        case SIGPWR:
            return "SIGPWR";
#endif
#ifdef SIGSTKFLT
        case SIGSTKFLT:
            return "SIGSTKFLT";
#endif
        default:
            break;
    }
    if (is_real_time_stop_signal(signal_number) && signal_number - SIGRTMIN < real_time_names)
        return real_time_name.name[signal_number - SIGRTMIN];
    return "a signal";
}

}  // namespace corvale::platform
