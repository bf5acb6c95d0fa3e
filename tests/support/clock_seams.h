// SPDX-License-Identifier: MIT
// The platform's clock and waits, replaced through its system-call table.
// platform::local_now() reads the time and localtime_r entries, and each
// wait is one call of the nanosleep entry. The replacements stay until the
// table is put back, as a platform::SystemCallsGuard does.
#pragma once

#include <cstring>

#include "platform/clock.h"
#include "platform/system_calls.h"

namespace corvale::testing {

// The length of a wait, as the platform asked nanosleep for it.
inline unsigned requested_us(const struct timespec* request) {
    return static_cast<unsigned>(request->tv_sec * 1'000'000 + request->tv_nsec / 1000);
}

// A nanosleep entry that tells waited the wait's length and returns at once.
template <void (*waited)(unsigned microseconds)>
int waits_at_once(const struct timespec* request, struct timespec*) {
    waited(requested_us(request));
    return 0;
}

namespace clock_seam {

inline platform::LocalDateTime moment;
inline time_t seconds_of_moment = 0;
inline struct tm* (*localtime_r_beneath)(const time_t*, struct tm*) = nullptr;

inline void set_fields(struct tm& local, const platform::LocalDateTime& moment) {
    local.tm_year = moment.year - 1900;
    local.tm_mon = moment.month - 1;
    local.tm_mday = moment.day;
    local.tm_hour = moment.hour;
    local.tm_min = moment.minute;
    local.tm_sec = moment.second;
}

inline time_t time_at_moment(time_t* seconds) {
    if (seconds != nullptr) *seconds = seconds_of_moment;
    return seconds_of_moment;
}

// The moment's own seconds give the moment exactly, even in an hour that a
// change of summer time skips or repeats. Other seconds are converted as
// before, so a file's stamp still reads true.
inline struct tm* localtime_r_at_moment(const time_t* seconds, struct tm* local) {
    if (*seconds != seconds_of_moment) return localtime_r_beneath(seconds, local);
    if (localtime_r_beneath(seconds, local) == nullptr) std::memset(local, 0, sizeof *local);
    set_fields(*local, moment);
    return local;
}

}  // namespace clock_seam

// Makes the clock stand at the moment: the time entry gives the moment's
// seconds, and the localtime_r entry turns them back into the moment.
inline void fix_clock(const platform::LocalDateTime& moment) {
    struct tm local {};
    clock_seam::set_fields(local, moment);
    local.tm_isdst = -1;
    clock_seam::moment = moment;
    clock_seam::seconds_of_moment = platform::real_system_calls().mktime(&local);
    platform::SystemCalls& table = platform::system_calls();
    table.time = clock_seam::time_at_moment;
    if (table.localtime_r != clock_seam::localtime_r_at_moment) clock_seam::localtime_r_beneath = table.localtime_r;
    table.localtime_r = clock_seam::localtime_r_at_moment;
}

}  // namespace corvale::testing
