// SPDX-License-Identifier: MIT
// The one write each host's console makes for the shared part of the
// console (standard_output.cpp). Inside the platform floor only.
#pragma once

#include <cstddef>

namespace corvale::platform {

// Standard error takes what it can: a person may read it or not, and a
// write there that fails has nowhere else to be reported.
void write_standard_error(const char* text, std::size_t length);

}  // namespace corvale::platform
