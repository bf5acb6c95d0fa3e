// SPDX-License-Identifier: MIT
// The table of the real calls and the live table that every call goes
// through, made alike on every host from the host's own list. Only each
// host's system_calls.cpp includes it, once, after the wrappers its list
// names.
#pragma once

#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

const SystemCalls real_table = {
#define CORVALE_SYSTEM_CALL(name, result, parameters, real) .name = real,
#include "platform/system_call_list.h"
};

// The table every call goes through. It is the one piece of mutable state
// the platform keeps beside that of the stop signals' or the console's
// handler (signals.cpp): the tests, kestr-test's seams and, on POSIX, the
// fault sweep replace entries in it for the whole process, under code that
// takes no table of its own, and each entry starts as the real call.
SystemCalls live_table = real_table;

}  // namespace

SystemCalls& system_calls() { return live_table; }
const SystemCalls& real_system_calls() { return real_table; }

}  // namespace corvale::platform
