// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include "platform/system_calls.h"

namespace corvale::platform {

// Sleep counts milliseconds: a wait is rounded up to the next one.
void wait_us(unsigned microseconds) { system_calls().sleep((microseconds + 999u) / 1000u); }

LocalDateTime local_now() {
    LocalDateTime now;
    FILETIME system_time;
    system_calls().get_system_time(&system_time);
    SYSTEMTIME universal;
    SYSTEMTIME local;
    if (!FileTimeToSystemTime(&system_time, &universal) || !system_calls().to_local_time(nullptr, &universal, &local))
        return now;
    now.year = local.wYear;
    now.month = local.wMonth;
    now.day = local.wDay;
    now.hour = local.wHour;
    now.minute = local.wMinute;
    now.second = local.wSecond;
    return now;
}

std::uint32_t process_seed() {
    const auto pid = static_cast<std::uint32_t>(system_calls().get_current_process_id());
    FILETIME now;
    system_calls().get_system_time(&now);
    return pid * 2654435761u ^ now.dwLowDateTime;
}

// The performance counter cannot fail on Windows XP and later; a
// replacement that does gives 0.
std::int64_t monotonic_us() {
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    if (!system_calls().query_performance_counter(&count) || !system_calls().query_performance_frequency(&frequency) ||
        frequency.QuadPart <= 0)
        return 0;
    const std::int64_t seconds = count.QuadPart / frequency.QuadPart;
    const std::int64_t rest = count.QuadPart % frequency.QuadPart;
    return seconds * 1'000'000 + rest * 1'000'000 / frequency.QuadPart;
}

}  // namespace corvale::platform
