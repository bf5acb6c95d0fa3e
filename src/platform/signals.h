// SPDX-License-Identifier: MIT
// The signals a run answers: SIGINT, SIGTERM, SIGHUP and SIGQUIT ask it to
// stop, and SIGPIPE is ignored, so that a closed pipe on standard output is
// a failed write and not the end of the process.
//
// The handler only notes the signal. The run asks at a copy's edges, and the
// waits for an open or a lock ask while they wait. While a copy is written
// (its hold), the signal waits until the copy is done.
#pragma once

namespace corvale::platform {

// Thrown where a stop signal ends a run with nothing held: between copies,
// or in a wait for an open or a lock outside a copy's hold.
struct StopRequested {
    int signal_number;
};

// SIGPIPE ignored. Every program calls it before it writes.
void ignore_broken_pipe();

// The stop signals caught from now on. Without SA_RESTART, so that a signal
// ends a wait asleep in the system.
void catch_stop_signals();

// The first stop signal caught, or 0.
int stop_signal();

// True while a copy's hold is in force.
bool stop_signals_held();

// Throws StopRequested when a stop signal was caught and no hold is in force.
void stop_if_requested();

// Holds the stop signals from begin() to the end of its scope: a signal in
// between is kept for the next stop_if_requested after it. begin() first
// stops when a signal came before it.
class StopSignalHold {
public:
    StopSignalHold() = default;
    ~StopSignalHold();
    StopSignalHold(const StopSignalHold&) = delete;
    StopSignalHold& operator=(const StopSignalHold&) = delete;

    void begin();

private:
    bool held_ = false;
};

// The signal's name, "SIGTERM" or the like.
const char* signal_name(int signal_number);

}  // namespace corvale::platform
