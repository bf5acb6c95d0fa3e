// SPDX-License-Identifier: MIT
// The words for a system error the platform reports, as the programs print
// them after a file's name.
#pragma once

namespace corvale::platform {

// The text of an errno value. Every value the platform gives has words of
// its own on every host (Windows' C library has none for some).
const char* error_text(int error);

}  // namespace corvale::platform
