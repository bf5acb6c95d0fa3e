// SPDX-License-Identifier: MIT
// The signals a program answers. SIGINT, SIGTERM, SIGHUP and SIGQUIT ask it
// to stop, and so does every other signal whose default would end the
// process and that can be caught: SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT and the real-time signals
// (but the one of the deadline timer). They are called the stop signals
// below. SIGPIPE is ignored, so that a closed pipe on standard output is a
// failed write and not the end of the process, and so is SIGXFSZ, so that a
// write past the file-size limit fails with EFBIG, to be reported as any
// failed write is.
//
// The program's own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS, SIGABRT) keep their default: going on after one would be going
// on with a broken program.
//
// The posting run's handler only notes a signal. The run asks at a copy's
// edges, and the waits for an open or a lock ask while they wait. While a
// copy is written (its hold), the signal waits until the copy is done; a
// wait inside it then takes no longer than a poster's hold budget, and a
// second signal ends it at once.
#pragma once

namespace corvale::platform {

// The one exception the platform and file layers throw, and only through
// stop_if_requested: where a stop signal ends a run with nothing held,
// between copies, or in a wait for an open or a lock outside a copy's hold.
// A stop is no failure of the call that waited, so it is no IoError; it
// unwinds past the board layer, which lets go of its locks and files on the
// way, to the run's one handler.
struct StopRequested {
    int signal_number;
};

// SIGPIPE ignored. Every program calls it before it writes.
void ignore_broken_pipe();

// The stop signals noted from now on, SIGXFSZ ignored, and the deadline
// timer's handler in place. Without SA_RESTART, so that a signal ends a
// wait asleep in the system. The posting run calls it before it opens any
// file.
void catch_stop_signals();

// For a program that only reads the board (kestr-check, kestr-read, the dry
// run): from now on a stop signal ends it at once, with "PROGRAM: stopped by
// SIGNAME" on standard error and exit code 128 plus the signal's number. It
// holds nothing that a stop could cut: the system lets go of its locks and
// files. program must stay valid for the whole run.
void end_on_stop_signals(const char* program);

// The first stop signal caught, or 0.
int stop_signal();

// How many stop signals have been caught: 0, 1, or 2 for two or more.
int stop_signals_caught();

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

// The signal's name, "SIGTERM", "SIGRTMIN+3" or the like; "a signal" for
// one outside the stop signals. Async-signal-safe.
const char* signal_name(int signal_number);

}  // namespace corvale::platform
