// SPDX-License-Identifier: MIT
// A timer that interrupts a waiting system call of this thread when its time
// is up, so that a wait in the kernel (a blocking lock request) ends at a
// deadline. It creates no thread: its signal is sent to the thread that
// armed it, and the signal's handler does nothing but note that it came.
#pragma once

#include <signal.h>
#include <time.h>
#include <cstdint>

namespace corvale::platform {

class DeadlineTimer {
public:
    DeadlineTimer() = default;
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // Starts the timer to go off after microseconds. False when no timer
    // could be had: the caller then waits another way.
    bool arm(std::int64_t microseconds);

    // True once the time is up. After an interrupted call this tells the
    // timer's own interruption from any other signal's.
    bool expired() const;

private:
    timer_t timer_{};
    bool armed_ = false;
};

// Called from a stop signal's handler: the armed timer, if any, goes off
// within a millisecond, so that a wait that began just after the signal
// ends too. Async-signal-safe.
void hasten_armed_deadline_timer();

// The signal the timer sends: the first real-time signal, so that SIGALRM
// stays a signal from outside, which the run answers as a stop. Its handler
// is installed without SA_RESTART, so that the waiting call returns with
// EINTR instead of going on. The same signal from outside only makes a wait
// look at its time again.
int deadline_signal();

// Puts the timer's handler in place, if it is not yet; false when the
// system refuses it. Arming a timer does it too.
bool catch_deadline_signal();

}  // namespace corvale::platform
