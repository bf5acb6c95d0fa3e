// SPDX-License-Identifier: MIT
// The operating-system calls the platform layer makes, gathered in one table
// so that a test can replace any of them without a special file system: a
// short write, a refused lock, a directory that cannot be listed, a fixed
// clock, a wait that returns at once. The platform's own code calls nothing
// else. The calls are listed once, in system_call_list.h.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <time.h>

namespace corvale::platform {

// One pointer for each line of system_call_list.h, in its order.
struct SystemCalls {
#define CORVALE_SYSTEM_CALL(name, result, parameters, real) result(*name) parameters;
#include "platform/system_call_list.h"
};

// The table every platform call goes through.
SystemCalls& system_calls();

// Makes the call again at once for as long as a signal interrupts it: an
// interrupted call (-1 with EINTR) is no failure. Never for close, which on
// Linux has let go of the descriptor whatever it reports.
template <typename Call>
auto uninterrupted(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
        errno = 0;  // an interruption made good leaves no reason behind
    }
}

// The table of the real calls, for tests that wrap one of them.
const SystemCalls& real_system_calls();

}  // namespace corvale::platform
