// SPDX-License-Identifier: MIT
#include "platform/error_text.h"

#include <cstring>

namespace corvale::platform {

const char* error_text(int error) { return std::strerror(error); }

}  // namespace corvale::platform
