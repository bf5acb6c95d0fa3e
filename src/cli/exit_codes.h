// SPDX-License-Identifier: MIT
// The exit codes of kestr and its companion programs.
#pragma once

namespace corvale {

inline constexpr int exit_success = 0;
inline constexpr int exit_problem = 1;  // a failure ended the run, or a check found a problem
inline constexpr int exit_bad_usage = 2;

}  // namespace corvale
