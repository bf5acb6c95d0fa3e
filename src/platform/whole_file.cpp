// SPDX-License-Identifier: MIT
#include "platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

// The errno of a call that failed, kept while the clean-up makes others.
bool failed(int& error) {
    error = errno;
    return false;
}

bool write_all(int fd, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n =
            system_calls().pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int close_again(int fd) {
    int result = system_calls().close(fd);
    // Linux lets go of the descriptor even when close reports EINTR.
    if (result != 0 && errno == EINTR) result = 0;
    return result;
}

}  // namespace

bool replace_file_whole(const std::string& path, std::string_view content, int& error) {
    const std::string temporary = path + ".tmp-" + std::to_string(system_calls().getpid());
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = system_calls().open(temporary.c_str(), flags, 0666);
    // One a killed run of the same process number left behind.
    if (fd < 0 && errno == EEXIST && system_calls().unlink(temporary.c_str()) == 0)
        fd = system_calls().open(temporary.c_str(), flags, 0666);
    if (fd < 0) return failed(error);
    if (!write_all(fd, content) || system_calls().fsync(fd) != 0) {
        failed(error);
        close_again(fd);
        system_calls().unlink(temporary.c_str());
        return false;
    }
    if (close_again(fd) != 0 || system_calls().rename(temporary.c_str(), path.c_str()) != 0) {
        failed(error);
        system_calls().unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace corvale::platform
