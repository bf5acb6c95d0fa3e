// SPDX-License-Identifier: MIT
// The event a stop request sets, for the waits in the system that a stop
// ends: null until the stop requests are caught.
#pragma once

#include "platform/system_calls.h"

namespace corvale::platform {

HANDLE stop_event();

}  // namespace corvale::platform
