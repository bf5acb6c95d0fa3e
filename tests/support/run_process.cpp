#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace corvale::testing {
namespace {

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const char* directory, int out_write, int err_write, char** argv,
                             char** envp) {
    const int null_input = open("/dev/null", O_RDONLY);
    if (null_input < 0 || dup2(null_input, STDIN_FILENO) < 0 ||
        dup2(out_write, STDOUT_FILENO) < 0 || dup2(err_write, STDERR_FILENO) < 0)
        _exit(127);
    if (directory[0] != '\0' && chdir(directory) != 0) _exit(127);
    execve(argv[0], argv, envp);
    _exit(127);
}

// Drains both pipes until each reaches its end.
void collect_output(int out_read, int err_read, ProcessResult& result) {
    pollfd fds[2] = {{out_read, POLLIN, 0}, {err_read, POLLIN, 0}};
    std::string* sinks[2] = {&result.standard_output, &result.standard_error};
    int open_pipes = 2;
    char buffer[4096];
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& additions) {
    std::vector<std::string> entries;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        bool replaced = false;
        for (const auto& [name, value] : additions)
            replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) entries.push_back(entry);
    }
    for (const auto& [name, value] : additions) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> exec_pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const ProcessOptions& options) {
    ProcessResult result;
    std::vector<std::string> argument_strings{program};
    argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment_strings = environment_with(options.environment);
    std::vector<char*> argv = exec_pointers(argument_strings);
    std::vector<char*> envp = exec_pointers(environment_strings);

    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    const pid_t child = fork();
    if (child == 0)
        exec_child(options.working_directory.c_str(), out_pipe[1], err_pipe[1], argv.data(),
                   envp.data());
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (child > 0) collect_output(out_pipe[0], err_pipe[0], result);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (child < 0) return result;

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    result.exit_code = exit_code_of(status);
    return result;
}

}  // namespace corvale::testing
