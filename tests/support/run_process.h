// SPDX-License-Identifier: MIT
// Runs a program as a child process and collects what it printed and how it
// ended, for tests that drive the real executables: at once, or started now
// and collected later, or held back at a gate so that several start together.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace corvale::testing {

struct ProcessResult {
    // The exit code, or 128 plus the signal number when a signal ended it,
    // or -1 when the program could not be started.
    int exit_code = -1;
    std::string standard_output;
    std::string standard_error;  // empty when it joins the standard output
};

struct ProcessOptions {
    std::string working_directory;  // empty: the caller's own
    // Set in the child's environment on top of the caller's.
    std::vector<std::pair<std::string, std::string>> environment;
    // Standard error comes through the standard output's pipe, in order with it.
    bool error_into_output = false;
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; -1: none
    // The read end of a pipe: the forked child waits until every write end is
    // closed before it becomes the program. The caller's write end, which the
    // child closes on its side, is gate_write_end.
    int gate = -1;
    int gate_write_end = -1;
    // Run as this user and group, with no other groups (a privileged caller
    // only); -1: as the caller.
    uid_t user = static_cast<uid_t>(-1);
    gid_t group = static_cast<gid_t>(-1);
    // With file_size_limit: SIGXFSZ left as the caller has it, as "ulimit -f"
    // leaves it, rather than ignored.
    bool file_size_signal_as_is = false;
};

// A started child; what it prints comes through pipes, so a file-size limit
// does not cut it.
struct ChildProcess {
    pid_t pid = -1;  // -1: it could not be started
    int output = -1;
    int error = -1;  // -1 when standard error joins the output
};

// Starts program with the given arguments (not counting the program name);
// standard input is empty.
// The caller's environment with the additions replacing any variable of the
// same name, as NAME=VALUE entries.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& additions);

// The strings' characters as a null-terminated array, for execve.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

// A host path as the programs under test name it: as it is, or, for the
// Windows build's programs under Wine, on Wine's drive Z: with backslashes
// ("/tmp/b/MWORK" is "Z:\tmp\b\MWORK").
std::string path_as_named(const std::string& host_path);

// A host path that a board file holds (SYSDAT2.DAT's main directory, as the
// fixture builder writes it), as the programs under test name a file by it:
// as it is, or, for the Windows build's programs, with backslashes and no
// drive, as Windows takes a path on the current drive.
std::string stored_path_as_named(const std::string& host_path);

// A directory as the programs under test name it in the commands they give
// back: its host path, or, for the Windows build's programs under Wine, its
// path on Wine's drive Z: quoted as a shell word.
std::string directory_as_named(const std::string& host_path);

// The text with each placeholder (such as "<board>") put as the programs
// under test name the directory it stands for: after "-C " as
// directory_as_named writes it, else by path_as_named, together with the
// path under it that follows ("<board>/MWORK/USERS.SUP").
std::string with_directory_as_named(const std::string& text, const std::string& placeholder,
                                    const std::string& host_directory);

ChildProcess start_process(const std::string& program, const std::vector<std::string>& arguments,
                           const ProcessOptions& options = {});

// Collects what the child prints until it ends, and how it ended; closes its pipes.
ProcessResult wait_for_process(const ChildProcess& child);

// Starts the program and waits for it.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const ProcessOptions& options = {});

}  // namespace corvale::testing
