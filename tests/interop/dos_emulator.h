// SPDX-License-Identifier: MIT
// Real DOS nodes for the interop tests: DOSBox-X and dosemu2 run headless,
// each running one command of the node programs (HOLD.COM, TRY.COM) in a
// work directory of its own beside a board directory. The node's current
// directory is the work directory, where the programs leave their flag and
// log files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace corvale::testing {

enum class EmulatorKind { dosbox_x, dosemu2 };

struct Emulator {
    EmulatorKind kind;
    std::string name;         // dosbox-x, dosemu2
    std::string board_drive;  // the DOS drive the board directory is: "D:", "F:"
    std::string executable;   // empty when not found
    std::string missing;      // what to install, when the emulator cannot run here
};

// Looks the emulator up where CORVALE_DOSBOX_X / CORVALE_DOSEMU2 say, else
// at the shared DOSBox-X build and /opt/corvale-dosemu2, and checks that its
// libraries load.
Emulator find_emulator(EmulatorKind kind);

// The assembled node programs; empty with what to install when nasm was not
// found at build time.
std::string node_programs_directory();
std::string node_programs_missing();

using Clock = std::chrono::steady_clock;

// One emulator process running one DOS command line. Ended with SIGKILL at
// destruction if it is still running.
class DosNode {
public:
    DosNode(const Emulator& emulator, const std::string& work_directory, const std::string& board_directory,
            const std::string& command);
    ~DosNode();
    DosNode(const DosNode&) = delete;
    DosNode& operator=(const DosNode&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
    // The contents of a file the node wrote to its work directory (names
    // match regardless of case); waits for it up to the timeout and returns
    // false when it does not come.
    bool wait_for_file(const std::string& name, std::string& contents, std::chrono::milliseconds timeout) const;
    // The contents of such a file, or empty.
    std::string file(const std::string& name) const;
    // Creates GO.FLG, on which HOLD.COM lets go and ends.
    void release() const;
    // True when the process ended within the timeout; then ended() is when.
    bool wait_for_exit(std::chrono::milliseconds timeout);
    Clock::time_point ended() const { return ended_; }
    // What the emulator printed, for failure messages.
    std::string console() const;

private:
    std::string work_;
    pid_t pid_ = -1;
    int input_ = -1;  // the write end of the node's standard input, kept open
    Clock::time_point started_;
    Clock::time_point ended_;
};

}  // namespace corvale::testing
