// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include <signal.h>

#include <cstring>

#include "platform/deadline_timer.h"
#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t caught_signal = 0;
volatile sig_atomic_t holds = 0;

// A wait in the kernel that began just after the signal came would sleep
// on: with nothing held, its deadline timer is made to go off at once.
void note_stop_signal(int signal_number) {
    // The first one counts: a second signal during a copy changes nothing.
    if (caught_signal == 0) caught_signal = signal_number;
    if (holds == 0) hasten_armed_deadline_timer();
}

void set_action(int signal_number, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int stop : stop_signals) sigaddset(&action.sa_mask, stop);
    action.sa_flags = 0;
    system_calls().sigaction(signal_number, &action, nullptr);
}

}  // namespace

void ignore_broken_pipe() { set_action(SIGPIPE, SIG_IGN); }

void catch_stop_signals() {
    for (int stop : stop_signals) set_action(stop, note_stop_signal);
}

int stop_signal() { return caught_signal; }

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
        default:
            return "a signal";
    }
}

}  // namespace corvale::platform
