// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "platform/deadline_timer.h"
#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

// Those of the stop signals that every system has by name; the real-time
// ones are added by number.
constexpr int named_stop_signals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

volatile sig_atomic_t caught_signal = 0;
volatile sig_atomic_t caught_count = 0;
volatile sig_atomic_t holds = 0;

// The program a stop ends at once, or null where the stop is only noted.
const char* ending_program = nullptr;

// "SIGRTMIN+N" for the real-time signals, written once before any handler
// can ask for one.
constexpr int real_time_names = 64;
char real_time_name[real_time_names][16];

bool is_real_time_stop_signal(int signal_number) {
    return signal_number > deadline_signal() && signal_number <= SIGRTMAX;
}

void name_real_time_signals() {
    for (int n = SIGRTMIN; n <= SIGRTMAX && n - SIGRTMIN < real_time_names; ++n) {
        char* name = real_time_name[n - SIGRTMIN];
        std::strcpy(name, "SIGRTMIN");
        const int offset = n - SIGRTMIN;
        if (offset == 0) continue;
        char digits[4];
        int length = 0;
        for (int rest = offset; rest > 0 && length < 3; rest /= 10)
            digits[length++] = static_cast<char>('0' + rest % 10);
        char* end = name + std::strlen(name);
        *end++ = '+';
        while (length > 0) *end++ = digits[--length];
        *end = '\0';
    }
}

// A wait in the kernel that began just after the signal came would sleep
// on: its deadline timer is made to go off at once, and the wait looks again
// at what the signal leaves it (nothing outside a copy, its hold budget or
// no time at all inside one).
void note_stop_signal(int signal_number) {
    // The first one names the stop; a second cuts a wait inside a copy short.
    if (caught_signal == 0) caught_signal = signal_number;
    if (caught_count < 2) caught_count = caught_count + 1;
    hasten_armed_deadline_timer();
}

// Writes "PROGRAM: stopped by SIGNAME" and ends the process, with the calls
// a handler may make.
void end_at_once(int signal_number) {
    char line[160];
    std::size_t length = 0;
    for (const char* part : {ending_program, ": stopped by ", signal_name(signal_number), "\n"}) {
        const std::size_t size = std::strlen(part);
        if (length + size >= sizeof line) break;
        std::memcpy(line + length, part, size);
        length += size;
    }
    for (std::size_t done = 0; done < length;) {
        const ssize_t n = system_calls().write(STDERR_FILENO, line + done, length - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::_exit(128 + signal_number);
}

void answer_stop_signal(int signal_number) {
    if (ending_program != nullptr && holds == 0) end_at_once(signal_number);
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
    name_real_time_signals();
    catch_deadline_signal();
    set_action(SIGXFSZ, SIG_IGN);
    for_each_stop_signal([](int stop) { set_action(stop, answer_stop_signal); });
}

}  // namespace

void ignore_broken_pipe() { set_action(SIGPIPE, SIG_IGN); }

void catch_stop_signals() {
    ending_program = nullptr;
    answer_stop_signals();
}

void end_on_stop_signals(const char* program) {
    ending_program = program;
    answer_stop_signals();
}

int stop_signal() { return caught_signal; }

int stop_signals_caught() { return caught_count; }

bool stop_signals_held() { return holds > 0; }

void stop_if_requested() {
    if (caught_signal != 0 && holds == 0) throw StopRequested{caught_signal};
}

void StopSignalHold::begin() {
    if (held_) return;
    stop_if_requested();
    held_ = true;
    holds = holds + 1;
}

StopSignalHold::~StopSignalHold() {
    if (held_) holds = holds - 1;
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
    if (is_real_time_stop_signal(signal_number) && signal_number - SIGRTMIN < real_time_names &&
        real_time_name[signal_number - SIGRTMIN][0] != '\0')
        return real_time_name[signal_number - SIGRTMIN];
    return "a signal";
}

}  // namespace corvale::platform
