// SPDX-License-Identifier: MIT
// What the stop signals' handlers and the deadline timer's handler share
// with the code they interrupt. Only signals.cpp and deadline_timer.cpp
// include it.
#pragma once

#include <signal.h>
#include <time.h>

namespace corvale::platform {

// A handler is called with nothing but the signal's number, so what it
// notes and what it acts on has to be where it can reach it without being
// passed: here, in the process's one SignalState. Whatever a handler reads
// or writes is a volatile sig_atomic_t, but for ending_program and
// armed_timer, which are set before the signal that reads them can come.
struct SignalState {
    // The first stop signal caught, or 0.
    volatile sig_atomic_t caught_signal = 0;
    // Stop signals caught so far: 0, 1, or 2 for two or more.
    volatile sig_atomic_t caught_count = 0;
    // Copies' holds in force.
    volatile sig_atomic_t holds = 0;
    // The program a stop ends at once, or null where the stop is only noted.
    const char* ending_program = nullptr;

    // Set by the deadline timer's handler, cleared when a timer is armed.
    // Only one timer is armed at a time, and the board's waits run on one
    // thread.
    volatile sig_atomic_t deadline_reached = 0;
    // The timer armed now, for a stop signal's handler to hasten.
    timer_t armed_timer{};
    volatile sig_atomic_t timer_is_armed = 0;
    // The deadline timer's handler is put in place once.
    bool deadline_handler_installed = false;
};

SignalState& signal_state();

}  // namespace corvale::platform
