// SPDX-License-Identifier: MIT
// Puts the platform's system-call table back as it stood when the guard was
// made; a test changes fields of platform::system_calls() in between.
#pragma once

#include "platform/system_calls.h"

namespace corvale::platform {

class SystemCallsGuard {
public:
    SystemCallsGuard() : saved_(system_calls()) {}
    ~SystemCallsGuard() { system_calls() = saved_; }
    SystemCallsGuard(const SystemCallsGuard&) = delete;
    SystemCallsGuard& operator=(const SystemCallsGuard&) = delete;

private:
    SystemCalls saved_;
};

}  // namespace corvale::platform
