// SPDX-License-Identifier: MIT
// The events the stop requests set, for the waits in the system that a
// stop ends or cuts short: null until the stop requests are caught.
#pragma once

#include "platform/system_calls.h"

namespace corvale::platform {

HANDLE stop_event();

// The event the next stop request sets: the first's, the second's, or null
// once two have come.
HANDLE next_stop_event();

}  // namespace corvale::platform
