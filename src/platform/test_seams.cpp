/*
 * Reads the test variables from the environment through the system-call table and counts writes,
 * so that a run can be stopped at a chosen one.
 */
#include "platform/test_seams.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

long environment_number(const char* name) {
    const char* text = system_calls().getenv(name);
    return text != nullptr ? std::strtol(text, nullptr, 10) : 0;
}

long writes_seen = 0;

}  // namespace

bool exclusion_disabled() { return system_calls().getenv("CORVALE_TEST_NO_EXCLUSION") != nullptr; }

unsigned exclusion_window_ms() {
    const long ms = environment_number("CORVALE_TEST_NO_EXCLUSION");
    return ms > 0 ? static_cast<unsigned>(ms) : 0;
}

std::size_t bytes_before_stop(std::size_t count) {
    // Read once, at the first call. With 3, the first two calls return count; the third returns 0,
    // or 5 of 10 bytes when halved.
    static const long stop_at = environment_number("CORVALE_TEST_STOP_AT_WRITE");
    if (stop_at <= 0 || ++writes_seen != stop_at) return count;
    return environment_number("CORVALE_TEST_STOP_HALFWAY") != 0 ? count / 2 : 0;
}

void stop_now() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

}  // namespace corvale::platform
