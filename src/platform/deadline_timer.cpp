// SPDX-License-Identifier: MIT
#include "platform/deadline_timer.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/signal_state.h"
#include "platform/system_calls.h"

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace corvale::platform {
namespace {

void note_deadline(int) { signal_state().deadline_reached = 1; }

struct timespec span(std::int64_t microseconds) {
    struct timespec time;
    time.tv_sec = static_cast<time_t>(microseconds / 1'000'000);
    time.tv_nsec = static_cast<long>(microseconds % 1'000'000) * 1000L;
    return time;
}

// Once the time is up the timer goes off again every millisecond: a signal
// that came just before the call began to wait interrupts nothing, and the
// next one ends the wait.
constexpr std::int64_t repeat_us = 1000;

}  // namespace

int deadline_signal() { return SIGRTMIN; }

// Installed once. Without SA_RESTART the interrupted lock request returns.
bool catch_deadline_signal() {
    bool& installed = signal_state().deadline_handler_installed;
    if (installed) return true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = note_deadline;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    installed = system_calls().sigaction(deadline_signal(), &action, nullptr) == 0;
    return installed;
}

bool DeadlineTimer::arm(std::int64_t microseconds) {
    if (!catch_deadline_signal()) return false;
    struct sigevent event;
    std::memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = deadline_signal();
    event.sigev_notify_thread_id = system_calls().gettid();
    if (system_calls().timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return false;
    armed_ = true;
    signal_state().deadline_reached = 0;
    struct itimerspec setting;
    // A zero value would disarm the timer: a deadline already passed goes off at once.
    setting.it_value = span(microseconds > 0 ? microseconds : 1);
    setting.it_interval = span(repeat_us);
    if (system_calls().timer_settime(timer_, 0, &setting, nullptr) != 0) return false;
    signal_state().armed_timer = timer_;
    signal_state().timer_is_armed = 1;
    return true;
}

void hasten_armed_deadline_timer() {
    const SignalState& state = signal_state();
    if (state.timer_is_armed == 0) return;
    struct itimerspec soon;
    soon.it_value = span(repeat_us);
    soon.it_interval = span(repeat_us);
    system_calls().timer_settime(state.armed_timer, 0, &soon, nullptr);
}

bool DeadlineTimer::expired() const { return signal_state().deadline_reached != 0; }

DeadlineTimer::~DeadlineTimer() {
    if (!armed_) return;
    signal_state().timer_is_armed = 0;
    system_calls().timer_delete(timer_);
}

}  // namespace corvale::platform
