// Runs a program as a child process and collects what it printed and how it
// ended, for tests that drive the real executables.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvale::testing {

struct ProcessResult {
    // The exit code, or 128 plus the signal number when a signal ended it,
    // or -1 when the program could not be started.
    int exit_code = -1;
    std::string standard_output;
    std::string standard_error;
};

struct ProcessOptions {
    std::string working_directory;  // empty: the caller's own
    // Set in the child's environment on top of the caller's.
    std::vector<std::pair<std::string, std::string>> environment;
};

// The caller's environment with the additions replacing any variable of the
// same name, as NAME=VALUE entries.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& additions);

// The strings' characters as a null-terminated array, for execve.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

// Runs program with the given arguments (not counting the program name);
// standard input is empty.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const ProcessOptions& options = {});

}  // namespace corvale::testing
