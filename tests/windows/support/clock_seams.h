// SPDX-License-Identifier: MIT
// The Windows floor's clock, replaced through its call table, as
// support/clock_seams.h does on POSIX: platform::local_now() reads the
// system time and turns it into local time, and the replacements stay until
// the table is put back, as a platform::SystemCallsGuard does. The Windows
// test builds find this file before that one.
#pragma once

#include "platform/clock.h"
#include "platform/system_calls.h"

namespace corvale::testing {
namespace clock_seam {

inline SYSTEMTIME moment;
// The reading of the system time that stands for the moment: the moment's
// fields taken as universal time, which the local time entry knows it by.
inline FILETIME reading_of_moment;

inline void system_time_at_moment(LPFILETIME now) { *now = reading_of_moment; }

// The moment's own reading gives the moment exactly; other times (a file's
// stamp) are converted as before.
inline BOOL local_time_at_moment(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal, LPSYSTEMTIME local) {
    FILETIME asked;
    if (SystemTimeToFileTime(universal, &asked) && CompareFileTime(&asked, &reading_of_moment) == 0) {
        *local = moment;
        return TRUE;
    }
    return platform::real_system_calls().to_local_time(zone, universal, local);
}

}  // namespace clock_seam

// Makes the clock stand at the moment; a moment Windows cannot hold leaves
// the clock as it was.
inline void fix_clock(const platform::LocalDateTime& moment) {
    SYSTEMTIME fields{};
    fields.wYear = static_cast<WORD>(moment.year);
    fields.wMonth = static_cast<WORD>(moment.month);
    fields.wDay = static_cast<WORD>(moment.day);
    fields.wHour = static_cast<WORD>(moment.hour);
    fields.wMinute = static_cast<WORD>(moment.minute);
    fields.wSecond = static_cast<WORD>(moment.second);
    if (!SystemTimeToFileTime(&fields, &clock_seam::reading_of_moment)) return;
    clock_seam::moment = fields;
    platform::system_calls().get_system_time = clock_seam::system_time_at_moment;
    platform::system_calls().to_local_time = clock_seam::local_time_at_moment;
}

}  // namespace corvale::testing
