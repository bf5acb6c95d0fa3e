// SPDX-License-Identifier: MIT
#include "support/run_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Starts a program as a child with its output on pipes, gathers the text and the exit code, and
// turns host paths in expected text into the form the Windows build's programs print.
// start_process prepares the command and environment before the fork, so the child has only system
// calls left to make. wait_for_process drains the pipes first and reaps the child afterwards;
// run_process does both in turn. Which program runs and how paths are written both depend on
// environment variables, read afresh at each call.
extern char** environ;

namespace corvale::testing {

// The caller's environment with the additions replacing any variable of the
// same name, as NAME=VALUE entries.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& additions) {
    std::vector<std::string> entries;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        bool replaced = false;
        // The "=" is compared along with the name, so an addition called PATH replaces "PATH=/bin"
        // but leaves "PATHEXT=x" alone.
        for (const auto& [name, value] : additions)
            replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) entries.push_back(entry);
    }
    for (const auto& [name, value] : additions) entries.push_back(name + "=" + value);
    return entries;
}

namespace {

// The Windows build's programs stand in for the programs of this build when
// CORVALE_TEST_WINDOWS_BUILD names its build directory: kestr-test and the
// tools become the .exe files at the same places there, run through the
// launcher CORVALE_TEST_LAUNCHER (Wine). Other programs run as they are.
std::vector<std::string> launched_command(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> command;
    const char* windows_build = std::getenv("CORVALE_TEST_WINDOWS_BUILD");
    const char* launcher = std::getenv("CORVALE_TEST_LAUNCHER");
    const std::string build_directory = CORVALE_BUILD_DIR;
    // The "/" after the build directory keeps a sibling such as "/b2/kestr" from matching "/b".
    // "/kestr" may stand anywhere in the rest, in a directory's name too: with build directory
    // "/b" and Windows build "/w", "/b/src/kestr/kestr-test" becomes
    // "/w/src/kestr/kestr-test.exe".
    if (windows_build != nullptr && *windows_build != '\0' && launcher != nullptr &&
        program.compare(0, build_directory.size() + 1, build_directory + "/") == 0 &&
        program.find("/kestr", build_directory.size()) != std::string::npos) {
        command = {launcher, windows_build + program.substr(build_directory.size()) + ".exe"};
    } else {
        command = {program};
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

bool runs_the_windows_build() {
    const char* windows_build = std::getenv("CORVALE_TEST_WINDOWS_BUILD");
    return windows_build != nullptr && *windows_build != '\0';
}

// Where the path under a directory ends: "/" and a name, as often as they
// follow at.
std::size_t end_of_path_under(const std::string& text, std::size_t at) {
    const char name[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
    // For "/MWORK/USERS.SUP is" from 0, at moves to 6 and then to 16, where the space ends it. A
    // slash with no name character after it is left out. When the name runs to the end of the text
    // the search finds nothing, and min turns that into the text's size.
    while (at + 1 < text.size() && text[at] == '/' && std::strchr(name, text[at + 1]) != nullptr)
        at = std::min(text.find_first_not_of(name, at + 1), text.size());
    return at;
}

}  // namespace

std::string stored_path_as_named(const std::string& host_path) {
    if (!runs_the_windows_build()) return host_path;
    std::string windows = host_path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::string path_as_named(const std::string& host_path) {
    return runs_the_windows_build() ? "Z:" + stored_path_as_named(host_path) : host_path;
}

std::string directory_as_named(const std::string& host_path) {
    // canonical resolves symbolic links and throws when the directory does not exist.
    const std::string path = path_as_named(std::filesystem::canonical(host_path).string());
    // Within single quotes a shell leaves the backslashes as they are.
    return runs_the_windows_build() ? "'" + path + "'" : path;
}

std::string with_directory_as_named(const std::string& text, const std::string& placeholder,
                                    const std::string& host_directory) {
    const std::string directory = std::filesystem::canonical(host_directory).string();
    const std::string option = "-C ";
    std::string named;
    std::size_t at = 0;
    // Each round copies the text before a placeholder, then writes the directory and moves at past
    // what was replaced. The placeholder must not be empty, since its length is what moves the
    // search on.
    for (std::size_t found; (found = text.find(placeholder, at)) != std::string::npos;) {
        named.append(text, at, found - at);
        at = found + placeholder.size();
        // The size check keeps the subtraction from wrapping when the placeholder stands within
        // the first three characters. After "-C " only the placeholder itself is replaced; a path
        // that follows it is copied unchanged by the next append.
        if (found >= option.size() && text.compare(found - option.size(), option.size(), option) == 0) {
            named += directory_as_named(directory);
            continue;
        }
        const std::size_t end = end_of_path_under(text, at);
        named += path_as_named(directory + text.substr(at, end - at));
        at = end;
    }
    return named.append(text, at);
}

// The strings' characters as a null-terminated array, for execve.
std::vector<char*> exec_pointers(std::vector<std::string>& strings) {
    // The pointers borrow the strings' own storage, so the vector must outlive them and its
    // strings must not change while they are in use.
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

namespace {

void wait_at_gate(int gate, int gate_write_end) {
    if (gate < 0) return;
    if (gate_write_end >= 0) close(gate_write_end);  // else this child's own copy would keep the gate shut
    char byte;
    // With no byte ever written, read blocks until the last write end is closed and then returns
    // 0. Only an interrupting signal makes it try again.
    while (read(gate, &byte, 1) < 0 && errno == EINTR) {}
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const ProcessOptions& options, int out_write, int err_write, char** argv, char** envp) {
    wait_at_gate(options.gate, options.gate_write_end);
    const int null_input = open("/dev/null", O_RDONLY);
    // dup2 clears close-on-exec on the copies, so these three descriptors survive execve while the
    // pipe ends they came from are closed by it.
    if (null_input < 0 || dup2(null_input, STDIN_FILENO) < 0 || dup2(out_write, STDOUT_FILENO) < 0 ||
        dup2(err_write, STDERR_FILENO) < 0)
        _exit(127);
    if (options.file_size_limit >= 0) {
        // An ignored signal stays ignored across execve, so a write beyond the limit fails with
        // EFBIG in the program instead of killing it.
        if (!options.file_size_signal_as_is) signal(SIGXFSZ, SIG_IGN);
        const rlim_t bytes = static_cast<rlim_t>(options.file_size_limit);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // The order matters: once setuid has given up the privilege, the groups could no longer be
    // changed.
    if (options.user != static_cast<uid_t>(-1) &&
        (setgroups(0, nullptr) != 0 || setgid(options.group) != 0 || setuid(options.user) != 0))
        _exit(127);
    // Comes after the change of user, so that user must be able to enter the directory.
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) _exit(127);
    execve(argv[0], argv, envp);
    // Reached only when execve fails. The parent then sees exit code 127, as for the failed steps
    // above; -1 stands for a pipe or fork that failed.
    _exit(127);
}

// Drains the pipes that are open until each reaches its end.
void collect_output(int out_read, int err_read, ProcessResult& result) {
    // Both pipes are polled together because a child blocked on one full pipe would never close
    // the other. The order within each stream is kept, the order between the two is not.
    pollfd fds[2] = {{out_read, POLLIN, 0}, {err_read, POLLIN, 0}};
    std::string* sinks[2] = {&result.standard_output, &result.standard_error};
    int open_pipes = (out_read >= 0 ? 1 : 0) + (err_read >= 0 ? 1 : 0);
    char buffer[4096];
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {  // a negative descriptor is left out
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up may come alone, and the read
            // then returns 0 and ends that pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // Only takes the pipe out of the polling; wait_for_process closes the descriptor.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void close_pipe(int ends[2]) {
    close(ends[0]);
    close(ends[1]);
}

}  // namespace

// Every descriptor the tests open is close-on-exec, so the child keeps only
// its standard ones once it has become the program.
ChildProcess start_process(const std::string& program, const std::vector<std::string>& arguments,
                           const ProcessOptions& options) {
    // These vectors own the characters argv and envp point to, so they stay in scope past the
    // fork. They are built before it because allocating memory in the child is not
    // async-signal-safe.
    std::vector<std::string> argument_strings = launched_command(program, arguments);
    std::vector<std::string> environment_strings = environment_with(options.environment);
    std::vector<char*> argv = exec_pointers(argument_strings);
    std::vector<char*> envp = exec_pointers(environment_strings);

    int out_pipe[2];
    // -1 marks a missing error pipe, which the checks below and wait_for_process skip.
    int err_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return {};
    if (!options.error_into_output && pipe2(err_pipe, O_CLOEXEC) != 0) {
        close_pipe(out_pipe);
        return {};
    }
    const pid_t pid = fork();
    // exec_child does not return, so everything below runs in the parent alone.
    if (pid == 0)
        exec_child(options, out_pipe[1], options.error_into_output ? out_pipe[1] : err_pipe[1], argv.data(),
                   envp.data());
    if (pid < 0) {
        close_pipe(out_pipe);
        if (err_pipe[0] >= 0) close_pipe(err_pipe);
        return {};
    }
    // The parent must give up its write ends, or the reads in collect_output would never reach the
    // end of the pipes.
    close(out_pipe[1]);
    if (err_pipe[1] >= 0) close(err_pipe[1]);
    return {pid, out_pipe[0], err_pipe[0]};
}

// To be called once for each child, as it closes the descriptors and reaps the process. A child
// that was not started gives exit code -1 and no output.
ProcessResult wait_for_process(const ChildProcess& child) {
    ProcessResult result;
    if (child.pid < 0) return result;
    // Reading comes before waitpid, since a child blocked on a full pipe would never exit. A
    // process the child leaves behind with these pipes open holds up the return until it closes
    // them.
    collect_output(child.output, child.error, result);
    close(child.output);
    if (child.error >= 0) close(child.error);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    result.exit_code = exit_code_of(status);
    return result;
}

// With a gate whose write end the caller still holds, this would wait for a child that is itself
// waiting; gated children need start_process, then the closing of the gate, then wait_for_process.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const ProcessOptions& options) {
    return wait_for_process(start_process(program, arguments, options));
}

}  // namespace corvale::testing
