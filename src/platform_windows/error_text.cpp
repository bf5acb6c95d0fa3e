// SPDX-License-Identifier: MIT
#include "platform/error_text.h"

#include <cerrno>
#include <cstring>

namespace corvale::platform {

// Windows' C library knows the classic errno values only: the others the
// layer gives (a link that leads round in a loop, a stamp out of range) get
// the words the programs print on other systems.
const char* error_text(int error) {
    switch (error) {
        case ELOOP:
            return "Too many levels of symbolic links";
        case EOVERFLOW:
            return "Value too large for defined data type";
        default:
            return std::strerror(error);
    }
}

}  // namespace corvale::platform
