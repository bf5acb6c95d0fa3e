// SPDX-License-Identifier: MIT
// A second process playing a DOS node that runs under an emulator on the same
// host: it opens a board file as the node's DOS handle would reach the host,
// asks once for one lock in the form the emulator makes, and holds what it
// got until released. DOSBox-X makes classic POSIX locks, dosemu2
// open-file-description locks. Classic locks of one process never conflict
// with each other, so the node must be a process of its own.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace corvale::testing {

enum class LockForm { classic, ofd };  // DOSBox-X's F_SETLK, dosemu2's F_OFD_SETLK

struct NodeLock {
    LockForm form;
    short type;  // F_RDLCK from a read-only DOS handle, F_WRLCK from one that can write
    off_t start;
    off_t length;  // 0: to end of file and beyond
};

// Where DOSBox-X announces a DOS open's sharing mode: one byte at 2^32.
inline constexpr off_t dos_share_byte = off_t{1} << 32;
inline constexpr NodeLock deny_write_announcement{LockForm::classic, F_RDLCK, dos_share_byte, 1};
inline constexpr NodeLock deny_all_announcement{LockForm::classic, F_WRLCK, dos_share_byte, 1};

class DosNode {
public:
    // Returns once the node has its answer: whether the lock was granted.
    DosNode(const std::string& path, const NodeLock& lock) {
        int answer[2];
        int release[2];
        if (pipe2(answer, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        if (pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            close(answer[0]);
            close(release[1]);  // so that the node ends should this process end first
            hold(path.c_str(), lock, answer[1], release[0]);
        }
        close(answer[1]);
        close(release[0]);
        release_ = release[1];
        char granted = 'n';
        while (read(answer[0], &granted, 1) < 0 && errno == EINTR) {}
        close(answer[0]);
        granted_ = granted == 'y';
    }
    ~DosNode() { release(); }
    DosNode(const DosNode&) = delete;
    DosNode& operator=(const DosNode&) = delete;

    bool granted() const { return granted_; }

    // The node lets go of its lock and ends.
    void release() {
        if (pid_ <= 0) return;
        // A byte, not only the close: a process forked since holds a copy of
        // this end.
        const char go = 'g';
        (void)!write(release_, &go, 1);
        close(release_);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }

private:
    // In the forked child: async-signal-safe calls only.
    [[noreturn]] static void hold(const char* path, const NodeLock& lock, int answer, int release) {
        const int fd = open(path, lock.type == F_WRLCK ? O_RDWR : O_RDONLY);
        struct flock request;
        std::memset(&request, 0, sizeof request);
        request.l_type = lock.type;
        request.l_whence = SEEK_SET;
        request.l_start = lock.start;
        request.l_len = lock.length;
        const int command = lock.form == LockForm::classic ? F_SETLK : F_OFD_SETLK;
        const char granted = fd >= 0 && fcntl(fd, command, &request) == 0 ? 'y' : 'n';
        (void)!write(answer, &granted, 1);
        char go;
        while (read(release, &go, 1) < 0 && errno == EINTR) {}
        _exit(0);
    }

    pid_t pid_ = -1;
    int release_ = -1;
    bool granted_ = false;
};

}  // namespace corvale::testing
