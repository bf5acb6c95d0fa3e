// SPDX-License-Identifier: MIT
// kestr's entry: its command line, then the posting run or the check.
#pragma once

namespace corvale {

// Returns the exit code of a run that was not ended early.
int kestr_main(int argc, const char* const* argv);

}  // namespace corvale
